/*
 * Hosts the engine's view in a Qt window and owns whichever of engine or view controller currently
 * holds the engine. create() must run once, in order: native window, X11 class, the embedded view,
 * the tray, then the engine callbacks that update the tray and show the window on its first frame.
 * exit() tears the view down early and clears both pointers so the destructor frees nothing twice.
 */
#include "runner/linux/main_window.h"

#include "runner/linux/x11_window_class.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

namespace vantrel::runner {

using namespace Qt::StringLiterals;
namespace {

constexpr QPoint kOrigin(10, 10);
constexpr QSize kLogicalSize(980, 720);

// The engine's view is a window of this very process: wrap it as itself, so Qt keeps its
// parent, size and focus; a window of another toolkit is wrapped as a foreign one.
QWindow *windowWithId(VantrelNativeWindow id) {
    // Only windows that already have a native handle are compared, since winId() would otherwise
    // create one for each.
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->handle() && static_cast<VantrelNativeWindow>(window->winId()) == id) return window;
    }
    return QWindow::fromWinId(static_cast<WId>(id));
}

}  // namespace

MainWindow::MainWindow(const VantrelEngineApi &api, VantrelEngine *engine, bool startHidden)
    : _api(api), _engine(engine), _startHidden(startHidden), _tray(runnerIcon()) {
    connect(&_tray, &TrayIcon::openRequested, this, &MainWindow::open);
    connect(&_tray, &TrayIcon::exitRequested, this, &MainWindow::exit);
}

MainWindow::~MainWindow() {
    if (_controller) {
        _api.vantrel_view_controller_destroy(_controller);
    } else if (_engine) {
        _api.vantrel_engine_destroy(_engine);
    }
}

bool MainWindow::create() {
    setWindowTitle(u"Vantrel"_s);
    setWindowIcon(runnerIcon());
    move(kOrigin);
    resize(kLogicalSize);
    // Forces the native window now so that windowHandle() is non-null for the X11 class below.
    winId();
    setX11WindowClass(*windowHandle(), "corlix", "PELMAR_RUNNER_WIN32_WINDOW");
    if (!embedView()) return false;
    _tray.show();
    _api.vantrel_engine_set_vpn_state_callback(_engine, &MainWindow::onVpnState, this);
    // A hidden start registers no first-frame callback, so the window stays hidden until open() is
    // called.
    if (!_startHidden) _api.vantrel_engine_set_next_frame_callback(_engine, &MainWindow::onFirstFrame, this);
    // Asks for a frame at once, which is what fires the first-frame callback and shows the window.
    _api.vantrel_view_controller_force_redraw(_controller);
    return true;
}

bool MainWindow::embedView() {
    const qreal ratio = devicePixelRatioF();
    // Physical pixels: with a ratio of 1.5 the view is created at 1470 x 1080.
    _controller = _api.vantrel_view_controller_create(qRound(kLogicalSize.width() * ratio), qRound(kLogicalSize.height() * ratio), _engine);
    if (!_controller) return false;  // the engine is still ours then
    // From here the controller holds the engine, and the destructor frees the controller instead
    // of the engine.
    _engine = _api.vantrel_view_controller_get_engine(_controller);
    const VantrelNativeWindow view = _api.vantrel_view_controller_get_native_window(_controller);
    // _controller stays set, so the destructor still frees it and the engine with it.
    if (!view) return false;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = QWidget::createWindowContainer(windowWithId(view), this);
    layout->addWidget(content);
    layout->activate();  // the view has its full size for its first frame, before the window shows
    setFocusProxy(content);
    return true;
}

void MainWindow::onFirstFrame(void *window) {
    static_cast<MainWindow *>(window)->show();
}

void MainWindow::onVpnState(void *window, const VantrelVpnState *state) {
    auto *self = static_cast<MainWindow *>(window);
    self->_tray.showVpnState(trayStateFor(state->phase, state->server_title));
    if (state->notice && !self->isVisible()) self->_tray.showNotice(QString::fromUtf8(state->notice));
}

void MainWindow::open() {
    show();
    // Clears only the minimized bit, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void MainWindow::exit() {
    _exiting = true;
    _tray.remove();
    // The VPN callback is cleared before the controller goes, and both pointers end null so the
    // destructor frees nothing again.
    if (_engine) _api.vantrel_engine_set_vpn_state_callback(_engine, nullptr, nullptr);
    if (_controller) _api.vantrel_view_controller_destroy(std::exchange(_controller, nullptr));
    _engine = nullptr;
    // With _exiting set, closeEvent lets this close through instead of hiding.
    close();
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // Otherwise closing only hides; main turned off quitting on the last closed window, so the
    // program keeps running.
    if (_exiting) return QWidget::closeEvent(event);
    event->ignore();
    hide();
}

}  // namespace vantrel::runner
