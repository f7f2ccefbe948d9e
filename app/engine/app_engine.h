#pragma once
// The engine behind the embedding interface: the app's QML engine and its start-up. Creating
// it makes sure a Qt GUI application exists, selects the Material style, tells the app how
// its runner was started (RunnerLink) and starts the app's start-up sequence; when that
// sequence starts the interface (as soon as the hardening has begun), the root screen goes
// into the engine's view, at once or as soon as a view is attached.

#include "app/engine/vantrel_engine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QQmlEngine;

namespace vantrel {

class AppView;

class AppEngine : public QObject {
    Q_OBJECT
public:
    // Null when the process already runs a Qt application without a GUI.
    static std::unique_ptr<AppEngine> create(const VantrelEngineProject &project);
    ~AppEngine() override;

    QQmlEngine &qmlEngine() { return *_qml; }

    // The view that shows the root screen. The engine does not own it.
    void attachView(AppView *view);
    bool hasView() const { return !_view.isNull(); }
    // Called once, on this thread, after the next frame the view has rendered.
    void setNextFrameCallback(std::function<void()> callback);
    // The runner's VPN-state callback (none: null), told every state the app publishes.
    void setVpnStateCallback(VantrelVpnStateCallback callback, void *userData);

private:
    // QML not compiled into app.so is looked for in `assetsDirectory`.
    explicit AppEngine(const QString &assetsDirectory);
    void startRoot();

    // Shared with the start-up sequence, which may outlive the engine and still refers to it.
    std::shared_ptr<QQmlEngine> _qml;
    QPointer<AppView> _view;
    std::function<void()> _pendingFrameCallback;
    bool _rootRequested = false;
    bool _tellsVpnState = false;
};

}  // namespace vantrel
