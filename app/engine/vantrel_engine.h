#ifndef VANTREL_ENGINE_H
#define VANTREL_ENGINE_H
/*
 * The embedding interface of app.so: what a runner (corlix) needs of the UI engine.
 *
 * app.so exports every function below with C linkage. A runner never links app.so: it loads
 * "data/app.so" beside its executable at run time and resolves the functions by name, for
 * example with VANTREL_ENGINE_FUNCTIONS and a VantrelEngineApi table:
 *
 *     #define RESOLVE(ret, name, params) api.name = (ret(*) params)dlsym(library, #name);
 *     VANTREL_ENGINE_FUNCTIONS(RESOLVE)
 *
 * Contract:
 * - Everything runs on the runner's main thread, the thread that created the engine.
 * - Texts are UTF-8. Paths may be relative to the runner's directory.
 * - vantrel_engine_create runs the app's start-up (client log, state hardening, error hooks)
 *   and starts its root screen while the hardening still runs, so the first frame does not
 *   wait for it; the root's loading screen holds back everything that touches the app's state
 *   until it has finished. It returns before the start-up has finished, because the start-up
 *   waits on child processes through the runner's event loop.
 * - A view controller takes ownership of the engine it is created on: destroying the
 *   controller destroys the engine. vantrel_engine_destroy is only for an engine that never
 *   got a controller.
 * - A native window is the platform's window handle: an HWND on Windows; on Linux the X11
 *   (or other platform) window id that QWindow::winId() reports for the view.
 * - The VPN state is the app's to decide and the runner's to show (tray tip, icon, notices):
 *   the app calls the runner's VPN-state callback on the main thread whenever the state
 *   changes, and at once with the state it last told when the callback is set. Before the
 *   app knows the tunnel's state it tells nothing. The texts a call carries live only for
 *   that call.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VANTREL_ENGINE_EXPORT __declspec(dllexport)
#else
#define VANTREL_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

typedef struct VantrelEngine VantrelEngine;
typedef struct VantrelViewController VantrelViewController;
typedef uintptr_t VantrelNativeWindow;

typedef struct VantrelEngineProject {
    /* Directory of the engine's assets (QML and resources that are not compiled in). */
    const char *assets_path;
    /* ICU data file. Accepted for the runner's sake and unused: Qt carries its own ICU. */
    const char *icu_data_path;
    /* The app library itself, as the runner loaded it. */
    const char *app_library_path;
    /* Entry arguments handed to the app (the runner's command line without the program). */
    int entry_argument_count;
    const char *const *entry_arguments;
} VantrelEngineProject;

typedef void (*VantrelFrameCallback)(void *user_data);

/* Phases of the VPN as the app sees them. */
#define VANTREL_VPN_OFF 0
#define VANTREL_VPN_CONNECTING 1
#define VANTREL_VPN_ON 2
#define VANTREL_VPN_RECONNECTING 3
#define VANTREL_VPN_DISCONNECTING 4

typedef struct VantrelVpnState {
    int phase;                /* VANTREL_VPN_OFF 0, _CONNECTING 1, _ON 2, _RECONNECTING 3, _DISCONNECTING 4 */
    const char *server_title; /* the server's public title, "" when none */
    const char *notice;       /* one event text for a tray notification (shown by the runner
                                 only while its window is hidden), NULL when none */
} VantrelVpnState;
typedef void (*VantrelVpnStateCallback)(void *user_data, const VantrelVpnState *state);

/*
 * X(return type, function name, parameter list): one row per exported function, so the
 * declarations below and a runner's table of pointers come from the same list.
 */
#define VANTREL_ENGINE_FUNCTIONS(X)                                                                                             \
    /* The engine, or NULL when it cannot be created. */                                                                        \
    X(VantrelEngine *, vantrel_engine_create, (const VantrelEngineProject *project))                                            \
    X(void, vantrel_engine_destroy, (VantrelEngine * engine))                                                                   \
    /* Calls callback once, after the next frame the engine has rendered. */                                                    \
    X(void, vantrel_engine_set_next_frame_callback, (VantrelEngine * engine, VantrelFrameCallback callback, void *user_data))   \
    X(void, vantrel_engine_reload_system_fonts, (VantrelEngine * engine))                                                       \
    /* Replaces the VPN-state callback (NULL: none); see the contract above. */                                                 \
    X(void, vantrel_engine_set_vpn_state_callback, (VantrelEngine * engine, VantrelVpnStateCallback callback, void *user_data)) \
    /* Dots per inch of a monitor (an HMONITOR on Windows; 0 for the primary screen). */                                        \
    X(unsigned int, vantrel_engine_dpi_for_monitor, (uintptr_t monitor))                                                        \
    /* Re-opens the standard output streams after the runner attached a console. */                                             \
    X(void, vantrel_engine_resync_output_streams, (void))                                                                       \
    /* A view of width x height physical pixels on engine (which it then owns), or NULL. */                                     \
    X(VantrelViewController *, vantrel_view_controller_create, (int width, int height, VantrelEngine *engine))                  \
    X(void, vantrel_view_controller_destroy, (VantrelViewController * controller))                                              \
    X(VantrelEngine *, vantrel_view_controller_get_engine, (VantrelViewController * controller))                                \
    /* The view's child window, to be parented into the runner's top-level window. */                                           \
    X(VantrelNativeWindow, vantrel_view_controller_get_native_window, (VantrelViewController * controller))                     \
    X(void, vantrel_view_controller_force_redraw, (VantrelViewController * controller))                                         \
    /* Offers a message of the top-level window first; nonzero when handled, *result set. */                                    \
    X(int, vantrel_view_controller_handle_top_level_message,                                                                    \
      (VantrelViewController * controller, VantrelNativeWindow window, unsigned int message, uintptr_t wparam, intptr_t lparam, \
       intptr_t *result))

#define VANTREL_ENGINE_DECLARE(ret, name, params) VANTREL_ENGINE_EXPORT ret name params;
VANTREL_ENGINE_FUNCTIONS(VANTREL_ENGINE_DECLARE)
#undef VANTREL_ENGINE_DECLARE

/* A runner's table of the functions it resolved from app.so. */
#define VANTREL_ENGINE_POINTER(ret, name, params) ret(*name) params;
typedef struct VantrelEngineApi {
    VANTREL_ENGINE_FUNCTIONS(VANTREL_ENGINE_POINTER)
} VantrelEngineApi;
#undef VANTREL_ENGINE_POINTER

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_ENGINE_H */
