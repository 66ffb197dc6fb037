/*
 * Merges two sources, the window's state events and the application's state signal, into one flag.
 * Both lead to Update, which works the flag out again from scratch and reports only a change.
 */
#include "platform/qt/QtBackgroundWatch.h"

#include <QEvent>
#include <QGuiApplication>

namespace tavorin {

QtBackgroundWatch::QtBackgroundWatch(QWidget& window, std::function<void(bool)> changed)
    : window_(window), changed_(std::move(changed)) {
    window_.installEventFilter(this);
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { Update(); });
}

bool QtBackgroundWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::WindowStateChange) Update();
    // The event is passed on, so the window still handles it.
    return QObject::eventFilter(watched, event);
}

void QtBackgroundWatch::Update() {
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    const bool inBackground = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended ||
                              window_.isMinimized();
    if (inBackground == inBackground_) return;
    // Stored before the call, so a callback that asks InBackground() gets the new value.
    inBackground_ = inBackground;
    if (changed_) changed_(inBackground);
}

}  // namespace tavorin
