#pragma once

// A microphone as the session's recovery lists it; stands in for the device list's own
// type until that lands.

#include <QString>

namespace vesmar {

struct MicrophoneDevice {
    QString id;
    QString name;
    bool isDefault = false;
    friend bool operator==(const MicrophoneDevice&, const MicrophoneDevice&) = default;
};

} // namespace vesmar
