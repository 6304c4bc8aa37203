#include "LogCapture.h"

#include <QStringList>

#include <atomic>

namespace vesmar::test {
namespace {
std::atomic<LogCapture*> current{nullptr};
}

LogCapture::LogCapture()
{
    current = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    current = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    LogCapture* capture = current.load();
    if (!capture)
        return;
    std::lock_guard lock(capture->mutex_);
    capture->lines_.append({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

QList<LogCapture::Line> LogCapture::lines() const
{
    std::lock_guard lock(mutex_);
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
