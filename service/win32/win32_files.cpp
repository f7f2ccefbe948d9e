#include "service/win32/win32_files.h"

#include "service/protocol/local_protocol.h"
#include "service/win32/win32_handle.h"

#include <windows.h>

namespace vantrel::service {
namespace {

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of what it names; such a file,
// a folder or anything but a disk file is then refused.
std::optional<BY_HANDLE_FILE_INFORMATION> plainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info))
        return std::nullopt;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return std::nullopt;
    return info;
}

}  // namespace

std::optional<std::string> readServiceTokenFile(const std::wstring &path) {
    const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const auto info = plainFile(file.get());
    if (!info || info->nFileSizeHigh != 0 || info->nFileSizeLow > kMaxTokenFileBytes) return std::nullopt;
    std::string content(kMaxTokenFileBytes + 1, '\0');
    DWORD length = 0;
    if (!ReadFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &length, nullptr)) return std::nullopt;
    // It may have grown since its size was read.
    if (length > kMaxTokenFileBytes) return std::nullopt;
    content.resize(length);
    return serviceTokenFromFile(content);
}

void appendLogLine(const std::wstring &path, const std::string &line) {
    const OwnedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const auto info = plainFile(file.get());
    if (!info || info->nNumberOfLinks != 1) return;
    DWORD written = 0;
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace vantrel::service
