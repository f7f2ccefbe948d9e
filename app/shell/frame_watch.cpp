/*
 * Follows the frames of whichever window the item is in, moving its one connection each time the
 * item changes scene, and emits shown for each frame while active.
 */
#include "app/shell/frame_watch.h"

#include <QQuickWindow>

namespace vantrel {

FrameWatch::FrameWatch(QQuickItem *parent) : QQuickItem(parent) {}

void FrameWatch::setActive(bool active) {
    if (_active == active) return;
    _active = active;
    emit activeChanged();
    // Becoming active asks the window for a frame, so shown arrives without waiting for some other
    // repaint.
    if (_active && window()) window()->update();
}

void FrameWatch::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemSceneChange) _watch(value.window);
    QQuickItem::itemChange(change, value);
}

void FrameWatch::_watch(QQuickWindow *window) {
    // The old window's connection is dropped first, so an item that moves to another window never
    // reports frames from both.
    disconnect(_frames);
    if (!window) return;
    _frames = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (_active) emit shown();
        },
        Qt::QueuedConnection);
    window->update();
}

}  // namespace vantrel
