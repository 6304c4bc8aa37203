#include "PrivateBus.h"

#include <QFile>

namespace vesmar::test {

namespace {

// A session bus for the user's own connections, with no service folders and no included files.
constexpr char kConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

QString writePrivateBusConfiguration(const QString& folder)
{
    QFile config(folder + QStringLiteral("/bus.conf"));
    const QString socket = folder + QStringLiteral("/bus");
    if (!config.open(QIODevice::WriteOnly)
        || config.write(QString::fromLatin1(kConfiguration).arg(socket.toHtmlEscaped()).toUtf8()) < 0)
        return {};
    return config.fileName();
}

} // namespace vesmar::test
