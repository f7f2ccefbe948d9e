// The UI engine as corlix loads it (data\app.so), reduced to what the runner relies on: an
// engine made from the project, a view that is a plain child window filling the given size,
// frames rendered on request and reported once to the next-frame callback. It records every
// call in engine_calls.txt beside itself, one line each:
//   "create assets=<path> icu=<path> app=<path> args=<arg>|<arg>..."  "view <w>x<h>"
//   "frame"  "fonts reloaded"  "output streams resynced"  "view destroyed"  "engine destroyed"
//   "vpn state callback set"  "vpn state callback cleared"  "vpn state told <line>"
// Files beside it that change its behaviour, all optional:
//   dpi.txt                    the DPI every monitor reports (default 96)
//   first_frame_delay_ms.txt   how long the first frame takes to render
//   no_view                    when present, no view controller can be created
//   vpn_states.txt             VPN states for the runner's callback, one line each, as
//                              "<phase>|<server title>|<notice>" (no notice when empty); the
//                              double tells each new line once, as the app tells a change

#include "app/engine/vantrel_engine.h"
#include "tests/win32/files_beside.h"

#include <cstdlib>
#include <string>
#include <vector>

struct VantrelEngine {
    VantrelFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    bool rendered = false;
    VantrelVpnStateCallback vpnState = nullptr;
    void *vpnStateData = nullptr;
    std::size_t vpnStatesTold = 0;
};

struct VantrelViewController {
    VantrelEngine *engine;
    HWND view;
};

namespace {

using namespace vantrel::test::win32;

constexpr wchar_t kViewClass[] = L"VANTREL_ENGINE_DOUBLE_VIEW";
constexpr UINT kRenderMessage = WM_APP + 1;
constexpr UINT_PTR kFirstFrameTimer = 1;
constexpr UINT_PTR kVpnStateTimer = 2;
constexpr UINT kVpnStatePollMs = 100;

void record(const std::string &line) {
    appendLineBeside(L"engine_calls.txt", line);
}

VantrelEngine *engineOf(HWND view) {
    return reinterpret_cast<VantrelEngine *>(GetWindowLongPtrW(view, GWLP_USERDATA));
}

// Draws a frame and hands it to the callback waiting for one, as a real engine's raster
// thread would, whether or not the window is shown.
void render(HWND view) {
    VantrelEngine *engine = engineOf(view);
    if (!engine) return;
    engine->rendered = true;
    InvalidateRect(view, nullptr, TRUE);
    record("frame");
    const VantrelFrameCallback callback = engine->nextFrame;
    engine->nextFrame = nullptr;
    if (callback) callback(engine->nextFrameData);
}

std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> parts(1);
    for (const char c : line) {
        if (c == '|') {
            parts.emplace_back();
        } else if (c != '\r') {
            parts.back() += c;
        }
    }
    parts.resize(3);
    return parts;
}

// Tells the runner each line of vpn_states.txt it has not been told yet.
void tellNewVpnStates(VantrelEngine *engine) {
    if (!engine || !engine->vpnState) return;
    const std::vector<std::string> lines = linesBeside(L"vpn_states.txt");
    for (; engine->vpnStatesTold < lines.size(); ++engine->vpnStatesTold) {
        const std::string &line = lines[engine->vpnStatesTold];
        const std::vector<std::string> parts = fields(line);
        const VantrelVpnState state{std::atoi(parts[0].c_str()), parts[1].c_str(), parts[2].empty() ? nullptr : parts[2].c_str()};
        record("vpn state told " + line);
        engine->vpnState(engine->vpnStateData, &state);
    }
}

LRESULT CALLBACK viewProcedure(HWND view, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(view, &paint);
        const HBRUSH accent = CreateSolidBrush(RGB(0x12, 0xA3, 0x6F));
        FillRect(dc, &paint.rcPaint, accent);
        DeleteObject(accent);
        EndPaint(view, &paint);
        return 0;
    }
    case WM_TIMER:
        if (wparam == kVpnStateTimer) {
            tellNewVpnStates(engineOf(view));
            return 0;
        }
        KillTimer(view, wparam);
        render(view);
        return 0;
    case kRenderMessage:
        render(view);
        return 0;
    default:
        return DefWindowProcW(view, message, wparam, lparam);
    }
}

bool registerViewClass() {
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewProcedure;
    viewClass.hInstance = thisModule();
    viewClass.lpszClassName = kViewClass;
    return RegisterClassW(&viewClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string joined(int count, const char *const *texts) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += '|';
        out += texts[i];
    }
    return out;
}

}  // namespace

extern "C" {

VantrelEngine *vantrel_engine_create(const VantrelEngineProject *project) {
    record("create assets=" + std::string(project->assets_path) + " icu=" + project->icu_data_path + " app=" + project->app_library_path +
           " args=" + joined(project->entry_argument_count, project->entry_arguments));
    return new VantrelEngine;
}

void vantrel_engine_destroy(VantrelEngine *engine) {
    record("engine destroyed");
    delete engine;
}

void vantrel_engine_set_next_frame_callback(VantrelEngine *engine, VantrelFrameCallback callback, void *user_data) {
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
}

void vantrel_engine_set_vpn_state_callback(VantrelEngine *engine, VantrelVpnStateCallback callback, void *user_data) {
    engine->vpnState = callback;
    engine->vpnStateData = user_data;
    record(callback ? "vpn state callback set" : "vpn state callback cleared");
}

void vantrel_engine_reload_system_fonts(VantrelEngine *) {
    record("fonts reloaded");
}

unsigned int vantrel_engine_dpi_for_monitor(uintptr_t) {
    return static_cast<unsigned int>(numberBeside(L"dpi.txt", 96));
}

void vantrel_engine_resync_output_streams(void) {
    record("output streams resynced");
}

VantrelViewController *vantrel_view_controller_create(int width, int height, VantrelEngine *engine) {
    if (existsBeside(L"no_view") || !registerViewClass()) return nullptr;
    // Made as a child of the message-only window; the runner moves it into its own window.
    const HWND view =
        CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE, nullptr, thisModule(), nullptr);
    if (!view) return nullptr;
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
    SetTimer(view, kVpnStateTimer, kVpnStatePollMs, nullptr);
    record("view " + std::to_string(width) + "x" + std::to_string(height));
    return new VantrelViewController{engine, view};
}

void vantrel_view_controller_destroy(VantrelViewController *controller) {
    DestroyWindow(controller->view);
    record("view destroyed");
    vantrel_engine_destroy(controller->engine);
    delete controller;
}

VantrelEngine *vantrel_view_controller_get_engine(VantrelViewController *controller) {
    return controller->engine;
}

VantrelNativeWindow vantrel_view_controller_get_native_window(VantrelViewController *controller) {
    return reinterpret_cast<VantrelNativeWindow>(controller->view);
}

void vantrel_view_controller_force_redraw(VantrelViewController *controller) {
    const long delay = numberBeside(L"first_frame_delay_ms.txt", 0);
    if (!controller->engine->rendered && delay > 0) {
        SetTimer(controller->view, kFirstFrameTimer, static_cast<UINT>(delay), nullptr);
    } else {
        PostMessageW(controller->view, kRenderMessage, 0, 0);
    }
}

int vantrel_view_controller_handle_top_level_message(VantrelViewController *, VantrelNativeWindow, unsigned int, uintptr_t, intptr_t,
                                                     intptr_t *) {
    return 0;
}

}  // extern "C"
