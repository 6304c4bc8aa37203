#pragma once

#include <QHash>
#include <QString>

namespace vesmar {

// One microphone as the recorder page lists it.
struct AudioInputDevice {
    QString id;   // stable identifier the capture system gives the device
    QString name; // the name people see
    bool isDefault = false;
    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

inline size_t qHash(const AudioInputDevice& d, size_t seed = 0)
{
    return qHashMulti(seed, d.id, d.name, d.isDefault);
}

namespace MicrophonePermission {
enum class Status { notDetermined, denied, authorized };
}

} // namespace vesmar
