#include "service/win32/win32_files.h"

#include "service/protocol/local_protocol.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cwctype>

namespace vantrel::service {
namespace {

// Closes the handle when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : _handle(handle) {}
    ~FileHandle() {
        if (_handle != INVALID_HANDLE_VALUE) CloseHandle(_handle);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    HANDLE get() const { return _handle; }

private:
    HANDLE _handle;
};

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of what it names; such a file,
// a folder or anything but a disk file is then refused.
std::optional<BY_HANDLE_FILE_INFORMATION> plainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info))
        return std::nullopt;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return std::nullopt;
    return info;
}

// The entry itself, opened without following a link; `access` besides reading its facts.
HANDLE openEntry(const std::wstring &path, DWORD access) {
    return CreateFileW(path.c_str(), access | READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring lowered(std::wstring text) {
    for (wchar_t &c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// True when the handle is the entry at `path` and not one a junction on the way leads to.
bool isAt(HANDLE file, const std::wstring &path) {
    std::wstring resolved(MAX_PATH * 4, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= resolved.size()) return false;
    resolved.resize(length);
    const std::wstring prefix = L"\\\\?\\";
    if (resolved.rfind(prefix, 0) == 0) resolved.erase(0, prefix.size());
    return lowered(resolved) == lowered(path);
}

std::string sidText(PSID sid) {
    char *text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return {};
    std::string result(text);
    LocalFree(text);
    return result;
}

bool isAdministratorSid(PSID sid) {
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid);
}

}  // namespace

std::optional<std::string> readServiceTokenFile(const std::wstring &path) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
    const FileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const auto info = plainFile(file.get());
    if (!info || info->nNumberOfLinks != 1) return;
    DWORD written = 0;
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::optional<SharedFileFacts> sharedFileFacts(const std::wstring &path) {
    const FileHandle file(openEntry(path, 0));
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &info) || !isAt(file.get(), path))
        return std::nullopt;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS)
        return std::nullopt;
    SharedFileFacts facts{sidText(owner), isAdministratorSid(owner), plainFile(file.get()).has_value() && info.nNumberOfLinks == 1};
    LocalFree(descriptor);
    return facts;
}

bool removeSharedFileEntry(const std::wstring &path) {
    const FileHandle file(openEntry(path, DELETE));
    if (file.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !isAt(file.get(), path))
        return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace vantrel::service
