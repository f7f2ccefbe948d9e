#pragma once
// The X11 window class (WM_CLASS) of one window. Qt gives every window of a process the same
// class, taken from the application name; the main window needs its own so other programs
// find it by class and title.

class QWindow;

namespace vantrel::runner {

// Sets WM_CLASS of the created `window` to `instanceName` and `className`. Nothing happens
// on other platforms than X11. Call before the window is first shown.
void setX11WindowClass(QWindow &window, const char *instanceName, const char *className);

}  // namespace vantrel::runner
