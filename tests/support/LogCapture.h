#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace vesmar::test {

// Collects the log lines written while it lives (one at a time per process), and keeps
// them off the console.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Line> lines() const;
    // The texts of the lines, optionally of one level only.
    QStringList texts() const;
    QStringList texts(QtMsgType type) const;
    // How many lines begin with the prefix.
    qsizetype count(const QString& prefix) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QList<Line> lines_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace vesmar::test
