#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace vesmar {

// Gives a window whose height is fixed (its minimum and maximum heights equal) a new height.
// The hint on the side of the change moves first, then the window, then the other hint: a
// window manager holds a window to the hints it has when the resize reaches it, so a window
// made smaller under a minimum that still held its old height kept that height. A window that
// shows is then kept on its screen.
void setFixedHeight(QWindow& window, int height);

// Moves a shown window so its frame lies in its screen's visible area; a window taller or
// wider than the area keeps its top or left edge on the area's.
void keepOnScreen(QWindow& window);

// The height and place of a window whose content decides its height, held beside the window
// in its view:
//   FixedHeightWindow { window: theWindow; height: what the content asks for }
// The window takes each height asked (a closed one as it shows), and stays on its screen from
// its first showing on: the window manager places a window some time after it shows, where a
// window of the height it had then fits, so for a while after each showing every move or
// resize is checked too.
class FixedHeightWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
public:
    explicit FixedHeightWindow(QObject* parent = nullptr);

    QWindow* window() const { return window_; }
    void setWindow(QWindow* window);
    int height() const { return height_; }
    void setHeight(int height);

    // How long after a showing the window's place is still checked at every change.
    static constexpr int kPlacingTime = 2000;

Q_SIGNALS:
    void windowChanged();
    void heightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void placed();

    QPointer<QWindow> window_;
    int height_ = 0;
    QTimer placing_;
    QList<QMetaObject::Connection> watching_;
};

// Makes the window types above known to the views, which import them as "Vesmar.Windows", and
// gives the windows' buttons their keys (ButtonKeys). Called once by each program that loads
// the views, after its application object exists and before it loads them.
void registerWindowTypes();

} // namespace vesmar
