#include "LogCapture.h"

#include <QStringList>

#include <mutex>

namespace vesmar::test {
namespace {
// One lock for the capture in place and its lines: a thread adding a line holds it, so a
// capture ends only once no thread is adding to it.
std::mutex guard;
LogCapture* current = nullptr;
}

LogCapture::LogCapture()
{
    std::lock_guard lock(guard);
    current = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(guard);
    qInstallMessageHandler(previous_);
    current = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::lock_guard lock(guard);
    if (current)
        current->lines_.append({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

QList<LogCapture::Line> LogCapture::lines() const
{
    std::lock_guard lock(guard);
    return lines_;
}

QStringList LogCapture::texts() const
{
    QStringList texts;
    for (const Line& line : lines())
        texts.append(line.text);
    return texts;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList texts;
    for (const Line& line : lines()) {
        if (line.type == type)
            texts.append(line.text);
    }
    return texts;
}

qsizetype LogCapture::count(const QString& prefix) const
{
    qsizetype n = 0;
    for (const Line& line : lines())
        n += line.text.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace vesmar::test
