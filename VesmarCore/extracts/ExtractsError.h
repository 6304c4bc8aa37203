#pragma once

#include "base/ErrorLog.h"

namespace vesmar {

// Failures of writing an extract. The model-server connection raises answerCutOff when the
// model stopped at its length limit.
enum class ExtractsError { answerCutOff };

inline ErrorIdentity errorIdentity(ExtractsError e)
{
    return coreErrorIdentity("Extracts.ExtractsError", static_cast<int>(e));
}

} // namespace vesmar
