#pragma once
// Tells a screen's state that its window has shown a frame, for work that waits until the
// screen is on screen (the shell's update check, the updates page's automatic start). The
// window reports frames from its rendering thread; the report reaches QML on the UI thread.
// While `active`, every frame emits `shown`; becoming active asks the window for a frame.
//
//     FrameWatch { active: page.pageState.awaitingFrame; onShown: page.pageState.frameShown() }

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QQuickItem>

namespace vantrel {

class FrameWatch : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit FrameWatch(QQuickItem *parent = nullptr);

    bool active() const { return _active; }
    void setActive(bool active);

signals:
    void activeChanged();
    void shown();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void _watch(QQuickWindow *window);

    bool _active = true;
    QMetaObject::Connection _frames;
};

}  // namespace vantrel
