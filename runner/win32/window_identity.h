#pragma once
// What identifies corlix's main window to other processes: a second instance finds the
// running one by this class name and title together.

namespace vantrel::runner {

inline constexpr wchar_t kMainWindowClassName[] = L"PELMAR_RUNNER_WIN32_WINDOW";
inline constexpr wchar_t kMainWindowTitle[] = L"Vantrel";

}  // namespace vantrel::runner
