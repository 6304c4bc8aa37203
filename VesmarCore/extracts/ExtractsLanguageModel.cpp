#include "ExtractsLanguageModel.h"

namespace vesmar {

ExtractsModelFailure extractsModelFailure(const ModelServerFailure& failure)
{
    return std::visit([](const auto& f) -> ExtractsModelFailure { return f; }, failure);
}

} // namespace vesmar
