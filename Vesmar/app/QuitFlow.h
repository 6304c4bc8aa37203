#pragma once

#include "pages/shared/Recorder.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vesmar {

// The problems of a recording stopped at quit, one per line; none when there were none.
std::optional<QString> quitProblemsText(const SessionFacts& session);

// The one way the application ends: a quit while a recording starts, runs or stops first
// stops and saves it and shows what went wrong; a second quit meanwhile does nothing.
class QuitFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString problems READ problems NOTIFY problemsChanged)
public:
    QuitFlow(Recorder& recorder, std::function<void()> terminate, QObject* parent = nullptr);

    // Whether notifications are still being handed to the system; a quit that stopped a
    // recording waits for them up to 20 times 0.1 s.
    std::function<bool()> isDelivering;

    bool running() const { return running_; }
    QString problems() const { return problems_; }

    // Ctrl+Q, the main window's close, a termination signal, the session ending.
    Q_INVOKABLE void requestQuit();
    // The user closed the problems alert.
    Q_INVOKABLE void problemsSeen();

Q_SIGNALS:
    void problemsChanged();

private:
    void finish();
    void waitForDeliveries(int round);

    Recorder& recorder_;
    std::function<void()> terminate_;
    bool running_ = false;
    bool done_ = false;
    QString problems_;
};

} // namespace vesmar
