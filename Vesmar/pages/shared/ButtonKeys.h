#pragma once

#include <QObject>

namespace vesmar {

// Return and Enter press the focused button as Space does, as this desktop's own dialogs do:
// a sheet's or a page's default action on Return holds only where no button has the focus (a
// text field, a check box, nothing), so a focused Cancel cancels instead of doing the default.
// Buttons that check (check boxes, switches, tabs) leave Return to the default action.
class ButtonKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Gives every window of the application the button keys above; once, after the application
// object exists.
void installButtonKeys();

} // namespace vesmar
