#pragma once
// The main window of corlix: a top-level window titled "Vantrel", 980 x 720 logical pixels
// at (10, 10), X11 class "PELMAR_RUNNER_WIN32_WINDOW", whose only child is the engine's
// view. It is shown once the app has rendered its first frame (never by itself when started
// hidden); closing it hides it, and only the tray's "Exit" ends the program. The tray shows
// the VPN state the app tells through the engine.

#include "app/engine/vantrel_engine.h"
#include "runner/linux/tray_icon.h"

#include <QWidget>

namespace vantrel::runner {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Takes the engine; it goes to the view controller once that exists.
    MainWindow(const VantrelEngineApi &api, VantrelEngine *engine, bool startHidden);
    ~MainWindow() override;

    // Creates the window, the engine's view inside it and the tray icon. False when the
    // engine offers no view.
    bool create();
    // Shows the window, restored and in front.
    void open();
    // Removes the tray icon and the view, closes the window and ends the event loop with 0.
    void exit();
    const TrayIcon &tray() const { return _tray; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool embedView();
    static void onFirstFrame(void *window);
    // The app's VPN state: tip and icon always, a notice only while the window is hidden.
    static void onVpnState(void *window, const VantrelVpnState *state);

    const VantrelEngineApi &_api;
    VantrelEngine *_engine;
    VantrelViewController *_controller = nullptr;
    bool _startHidden;
    bool _exiting = false;
    TrayIcon _tray;
};

}  // namespace vantrel::runner
