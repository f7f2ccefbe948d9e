/*
 * Writes WM_CLASS directly through the XCB connection Qt already holds, replacing the class Qt
 * set, and does nothing when the application does not run on X11.
 */
#include "runner/linux/x11_window_class.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <string>

namespace vantrel::runner {

void setX11WindowClass(QWindow &window, const char *instanceName, const char *className) {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    // WM_CLASS is two NUL-terminated strings, instance first.
    std::string value = std::string(instanceName) + '\0' + className + '\0';
    // Format 8 with a length that counts both NULs; winId() creates the native window if it does
    // not exist yet.
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()), value.data());
    xcb_flush(x11->connection());
}

}  // namespace vantrel::runner
