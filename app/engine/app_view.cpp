/*
 * Wraps a QQuickView for the embedding runner. It sizes the window from the runner's pixel size,
 * builds the root QML item once on request, and reports rendered frames through a one-shot
 * callback. showRoot compiles a small inline QML document against the shared engine, prints any
 * errors, and hands the component and its root object to the view.
 */
#include "app/engine/app_view.h"

#include "app/core/error_hooks.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QtMath>

namespace vantrel {

using namespace Qt::StringLiterals;

AppView::AppView(QQmlEngine &engine, int width, int height) : _view(std::make_unique<QQuickView>(&engine, nullptr)) {
    _view->setResizeMode(QQuickView::SizeRootObjectToView);
    const qreal ratio = _view->devicePixelRatio();
    // The size arrives in physical pixels; dividing by the device pixel ratio and rounding up
    // gives the logical size, for example 1001 at 1.5 becomes 668.
    _view->resize(qCeil(width / ratio), qCeil(height / ratio));
    // Emitted on the render thread with the threaded render loop; the callback runs here.
    connect(_view.get(), &QQuickWindow::frameSwapped, this, &AppView::onFrameSwapped, Qt::QueuedConnection);
}

AppView::~AppView() = default;

quintptr AppView::nativeWindow() {
    return static_cast<quintptr>(_view->winId());
}

void AppView::showRoot(QQmlEngine &engine) {
    // Once a root exists, further calls do nothing, so the root is built only once.
    if (_view->rootObject()) return;
    const QUrl url(u"qrc:/Vantrel/engine/root.qml"_s);
    auto *component = new QQmlComponent(&engine, _view.get());
    component->setData("import Vantrel\nCorlixApp {}\n", url);
    QObject *root = component->create();
    for (const QQmlError &error : component->errors()) printErrorReport(ErrorSource::UiBuild, error.toString());
    // If creation failed, the errors were printed above and the view stays empty and hidden.
    if (!root) return;
    _view->setContent(url, component, root);
    _view->show();
}

void AppView::setNextFrameCallback(std::function<void()> callback) {
    _nextFrame = std::move(callback);
}

void AppView::forceRedraw() {
    _view->update();
}

void AppView::onFrameSwapped() {
    // The callback is taken out before it runs, so it fires once, and a callback set from inside
    // it waits for the next frame.
    if (auto callback = std::exchange(_nextFrame, {})) callback();
}

}  // namespace vantrel
