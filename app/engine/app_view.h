#pragma once
// The engine's view: a Qt Quick window of a given pixel size whose native window a runner
// parents into its own top-level window. It stays unmapped until the root screen is in it,
// so the first frame it renders already shows the app; a next-frame callback lets the
// runner show its window only then.

#include <QObject>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickView;

namespace vantrel {

class AppView : public QObject {
    Q_OBJECT
public:
    // width x height in physical pixels.
    AppView(QQmlEngine &engine, int width, int height);
    ~AppView() override;

    QQuickView &window() { return *_view; }
    quintptr nativeWindow();

    // Creates CorlixApp from the Vantrel module as the view's content and maps the view.
    void showRoot(QQmlEngine &engine);
    // Replaces any callback not yet called; it runs on this thread after the next frame.
    void setNextFrameCallback(std::function<void()> callback);
    void forceRedraw();

private:
    void onFrameSwapped();

    std::unique_ptr<QQuickView> _view;
    std::function<void()> _nextFrame;
};

}  // namespace vantrel
