#include "AutomaticTitle.h"

#include "base/Log.h"
#include "meetings/MeetingTitle.h"

namespace vesmar::AutomaticTitle {

bool asks(const MeetingFiles& files, bool hasExtracts)
{
    return MeetingTitle::acceptsAutomatic(files, hasExtracts);
}

Outcome store(const QString& title, const MeetingFiles& files)
{
    const auto written = MeetingTitle::writeAutomatic(title, files);
    if (!written) {
        qCCritical(coreLog, "An automatic title not stored: %s", qUtf8Printable(errorLogText(written.error())));
        return Outcome::failed;
    }
    if (!*written) {
        qCInfo(coreLog, "An automatic title not stored: the JSON holds a title or a source not automatic by now");
        return Outcome::declined;
    }
    qCInfo(coreLog, "A meeting took an automatic title");
    return Outcome::stored;
}

} // namespace vesmar::AutomaticTitle
