#pragma once

// Stand-in for the microphone list's device type until its own header lands; the same
// shape as it, so the switch is a change of includes.

#include <QString>

namespace vesmar {

struct AudioInputDevice {
    QString id;
    QString name;
    bool isDefault = false;
    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

} // namespace vesmar
