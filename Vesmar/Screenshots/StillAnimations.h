#pragma once

#include <QAnimationDriver>
#include <QTimer>

#include <optional>

namespace vesmar::Screenshots {

// The animation time of the tour's views. Every tick moves it a whole hour on, so a
// transition has ended by the next tick and a looping animation (an indeterminate progress
// bar) always stands at the start of its loop: the pictures never catch motion half-way,
// however long the machine takes between two ticks. It runs from its installation and
// never reports a stop, so the animation system never mixes the wall clock into its time.
// Text cursors blink by a timer of their own: while it is installed they stay lit.
class StillAnimations final : public QAnimationDriver {
public:
    explicit StillAnimations(QObject* parent = nullptr);
    ~StillAnimations() override;

    // Installs the driver and starts its time.
    void install();
    void advance() override;
    qint64 elapsed() const override { return elapsed_; }

protected:
    void start() override;
    void stop() override {}

private:
    qint64 elapsed_ = 0;
    QTimer ticks_;
    std::optional<int> cursorFlashTime_; // the application's, while installed
};

} // namespace vesmar::Screenshots
