#pragma once
// Tells whether the desktop client is in the background, for the room service's keep-alive:
// the application hidden or suspended by the system, or its window minimized. A window that
// merely lost the focus (another window in front, the pointer elsewhere) is still in front
// of the player, so it is not the background: an unfocused table must not be dropped.

#include <QObject>
#include <QWidget>

#include <functional>

namespace tavorin {

class QtBackgroundWatch final : public QObject {
public:
    // `changed` gets every change of the state, true for the background. `window` must
    // outlive the watch.
    QtBackgroundWatch(QWidget& window, std::function<void(bool inBackground)> changed);

    bool InBackground() const { return inBackground_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Update();

    QWidget& window_;
    std::function<void(bool)> changed_;
    bool inBackground_ = false;
};

}  // namespace tavorin
