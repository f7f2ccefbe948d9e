/*
 * Converts between UTF-16 and UTF-8 in two Windows calls: the first asks for the output size, and
 * the second converts into a buffer of exactly that size. It also turns a SID into its string
 * form.
 */
#include "platform/host/win32_text.h"

#include <windows.h>

#include <sddl.h>

namespace vantrel::host {

std::string utf8FromWide(const std::wstring &text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // A size of 0 from a failed conversion yields empty text rather than a negative length.
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wideFromUtf8(const std::string &text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string sidText(void *sid) {
    char *text = nullptr;
    if (!sid || !ConvertSidToStringSidA(sid, &text)) return {};
    std::string result(text);
    // The SID string is allocated by the system and must be released with LocalFree, so it is
    // copied first.
    LocalFree(text);
    return result;
}

}  // namespace vantrel::host
