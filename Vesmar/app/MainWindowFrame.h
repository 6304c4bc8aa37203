#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace vesmar {

class UserDefaults;

// Keeps the main window's frame under a settings key of ours: the saved frame is put back
// when the window is first shown, pulled into the screen's visible area once, and every
// later move or resize is saved. The position only where the platform lets a window place
// itself. Whether the window was maximised is kept beside the frame, which stays the one it
// has when not maximised.
class MainWindowFrame : public QObject {
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("mainWindowFrame");
    static inline const QString maximizedKey = QStringLiteral("mainWindowMaximized");

    explicit MainWindowFrame(UserDefaults& defaults, QObject* parent = nullptr);

    Q_INVOKABLE void settle(QWindow* window);
    // Writes the frame now (at quit).
    void save();

    // Brings a window to the front as it is: a minimised one comes back to the state it had
    // before, a maximised one stays maximised.
    static void bringForward(QWindow& window);

private:
    UserDefaults& defaults_;
    QPointer<QWindow> window_;
    QTimer saveTimer_;
};

} // namespace vesmar
