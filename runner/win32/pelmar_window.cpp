/*
 * Hosts the engine's view inside a Win32Window, owns the tray icon, and turns tray events and menu
 * commands into actions. Window messages go first to the engine's view controller, then to a small
 * table of the window's own handlers, and finally to the base class. The constructor keeps the
 * project strings in members and points the engine's C project struct into them. Closing the
 * window only hides it, until the tray's Exit sets _exiting and destroys it.
 */
#include "runner/win32/pelmar_window.h"

#include "runner/win32/local_request.h"
#include "runner/win32/single_instance.h"

namespace vantrel::runner {

// One entry of the dispatch table below: a message number and the member handler for it.
struct PelmarWindow::OwnMessage {
    UINT message;
    // None passes the message on to the base class.
    std::optional<LRESULT> (PelmarWindow::*handle)(WPARAM, LPARAM);
};

const PelmarWindow::OwnMessage PelmarWindow::kOwnMessages[] = {
    {WM_CLOSE, &PelmarWindow::onClose},
    {WM_FONTCHANGE, &PelmarWindow::onFontChange},
    {TrayIcon::kCallbackMessage, &PelmarWindow::onTrayCallback},
    {WM_COMMAND, &PelmarWindow::onCommand},
};

PelmarWindow::PelmarWindow(const VantrelEngineApi &engine, EngineProject project, bool startHidden)
    : Win32Window(engine.vantrel_engine_dpi_for_monitor), _engine(engine), _project(std::move(project)), _startHidden(startHidden) {
    // Taken in the body, after _project has been moved into place, so these c_str pointers live as
    // long as the window; _entryArguments must not grow afterwards, or the pointer given to the
    // engine would go stale.
    for (const std::string &argument : _project.entryArguments) _entryArguments.push_back(argument.c_str());
    _engineProject.assets_path = _project.assetsPath.c_str();
    _engineProject.icu_data_path = _project.icuDataPath.c_str();
    _engineProject.app_library_path = _project.appLibraryPath.c_str();
    // Count and array describe the same vector: two arguments give a count of 2 and a pointer to
    // two C strings.
    _engineProject.entry_argument_count = static_cast<int>(_entryArguments.size());
    _engineProject.entry_arguments = _entryArguments.data();
}

PelmarWindow::~PelmarWindow() {
    // The base class destructor can only reach its own OnWindowDestroyed.
    OnWindowDestroyed();
}

bool PelmarWindow::OnWindowCreated() {
    const RECT frame = GetClientArea();
    VantrelEngine *engine = _engine.vantrel_engine_create(&_engineProject);
    if (!engine) return false;
    _viewController = _engine.vantrel_view_controller_create(frame.right - frame.left, frame.bottom - frame.top, engine);
    if (!_viewController) {
        // The engine is destroyed here only because no view controller owns it yet; once one
        // exists, destroying the controller also destroys the engine.
        _engine.vantrel_engine_destroy(engine);
        return false;
    }
    const auto view = reinterpret_cast<HWND>(_engine.vantrel_view_controller_get_native_window(_viewController));
    if (!_engine.vantrel_view_controller_get_engine(_viewController) || !view) return false;
    SetChildContent(view);
    // Tied to the window's handle, so tray callbacks arrive as messages to this window.
    _trayIcon.add(GetHandle());
    // `this` is the user data that onVpnState casts back; OnWindowDestroyed clears the callback
    // before the view goes.
    _engine.vantrel_engine_set_vpn_state_callback(engine, &PelmarWindow::onVpnState, this);
    // Shown once the app has drawn its first frame, so no empty window flashes up.
    if (!_startHidden) _engine.vantrel_engine_set_next_frame_callback(engine, &PelmarWindow::showAfterFirstFrame, this);
    // Requests a frame so that one gets drawn, which the next-frame callback needs before it can
    // show the window.
    _engine.vantrel_view_controller_force_redraw(_viewController);
    return true;
}

void PelmarWindow::OnWindowDestroyed() {
    _trayIcon.remove();
    // The destructor calls this again after window destruction may already have run; resetting
    // _viewController makes that second call only remove the tray icon.
    if (_viewController) {
        // Cleared first, so no VPN state reaches this window while the view is torn down or
        // afterwards.
        _engine.vantrel_engine_set_vpn_state_callback(_engine.vantrel_view_controller_get_engine(_viewController), nullptr, nullptr);
        _engine.vantrel_view_controller_destroy(_viewController);  // and its engine
        _viewController = nullptr;
    }
}

LRESULT PelmarWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (_viewController) {
        intptr_t result = 0;
        const auto native = reinterpret_cast<VantrelNativeWindow>(window);
        // The engine sees every message first; when it handles one, its result is returned and
        // neither the window's own handlers nor the base class run.
        if (_engine.vantrel_view_controller_handle_top_level_message(_viewController, native, message, wparam, lparam, &result)) {
            return result;
        }
    }
    for (const OwnMessage &own : kOwnMessages) {
        if (own.message != message) continue;
        if (const std::optional<LRESULT> result = (this->*own.handle)(wparam, lparam)) return *result;
        // Each message appears once in the table, so the search stops at the first match whether
        // or not the handler took the message.
        break;
    }
    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

std::optional<LRESULT> PelmarWindow::onClose(WPARAM, LPARAM) {
    if (_exiting) return std::nullopt;
    // Hiding keeps the engine and the tray alive, and returning 0 keeps the base class from
    // closing the window.
    ShowWindow(GetHandle(), SW_HIDE);
    return 0;
}

std::optional<LRESULT> PelmarWindow::onFontChange(WPARAM, LPARAM) {
    if (_viewController) _engine.vantrel_engine_reload_system_fonts(_engine.vantrel_view_controller_get_engine(_viewController));
    // The message then also goes on to the base class.
    return std::nullopt;
}

std::optional<LRESULT> PelmarWindow::onTrayCallback(WPARAM, LPARAM lparam) {
    const std::optional<TrayAction> action = TrayIcon::actionForEvent(lparam);
    // Events that map to no action go on to the base class.
    if (!action) return std::nullopt;
    perform(*action);
    return 0;
}

std::optional<LRESULT> PelmarWindow::onCommand(WPARAM wparam, LPARAM) {
    const std::optional<TrayAction> action = TrayIcon::actionForCommand(wparam);
    if (!action) return std::nullopt;
    perform(*action);
    return 0;
}

void PelmarWindow::perform(TrayAction action) {
    switch (action) {
    case TrayAction::ShowMenu:
        TrayIcon::showMenu(GetHandle());
        break;
    case TrayAction::OpenWindow:
        showInFront(GetHandle());
        break;
    case TrayAction::Connect:
        // Runs synchronously on this thread, so the message loop waits while WinHTTP connects,
        // sends and receives.
        sendLocalRequest("VantrelConnect");
        break;
    case TrayAction::Disconnect:
        sendLocalRequest("VantrelDisconnect");
        break;
    case TrayAction::Exit:
        exitProgram();
        break;
    }
}

// Removes the tray icon and the view, destroys the window and, because the window quits on
// close, ends the message loop.
void PelmarWindow::exitProgram() {
    // Set before Destroy, so onClose no longer turns a close into hiding.
    _exiting = true;
    Destroy();
}

void PelmarWindow::onVpnState(void *window, const VantrelVpnState *state) {
    auto *self = static_cast<PelmarWindow *>(window);
    self->_trayIcon.showVpnState(trayStateFor(state->phase, state->server_title));
    // Notices go up as tray messages only while the window is hidden.
    if (state->notice && !IsWindowVisible(self->GetHandle())) self->_trayIcon.showNotice(state->notice);
}

void PelmarWindow::showAfterFirstFrame(void *window) {
    // Registered only when not starting hidden, and called by the engine for the next drawn frame.
    static_cast<PelmarWindow *>(window)->Show();
}

}  // namespace vantrel::runner
