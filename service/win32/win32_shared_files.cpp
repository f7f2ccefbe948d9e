/*
 * Examines and removes entries in the shared directories without following links. openEntry opens
 * the entry itself, not a reparse point's target, and with backup semantics so folders open too;
 * isAt compares the handle's final path with the requested path, so a junction higher up the path
 * is refused. sharedFileFacts reports the owner's SID, whether it is an administrator and whether
 * the entry is plain; removeSharedFileEntry marks a non-folder for deletion.
 */
#include "service/win32/win32_shared_files.h"

#include "platform/host/win32_text.h"
#include "service/win32/win32_handle.h"

#include <windows.h>

#include <aclapi.h>

#include <cwctype>

namespace vantrel::service {
namespace {

// The entry itself, opened without following a link; `access` besides reading its facts.
HANDLE openEntry(const std::wstring &path, DWORD access) {
    // All sharing is allowed so that opening to inspect never fails because another process holds
    // the file.
    return CreateFileW(path.c_str(), access | READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring lowered(std::wstring text) {
    for (wchar_t &c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// True when the handle is the entry at `path` and not one a junction on the way leads to.
bool isAt(HANDLE entry, const std::wstring &path) {
    // Room for MAX_PATH * 4 characters; a longer final path counts as not at `path`.
    std::wstring resolved(MAX_PATH * 4, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(entry, resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= resolved.size()) return false;
    resolved.resize(length);
    const std::wstring prefix = L"\\\\?\\";
    if (resolved.rfind(prefix, 0) == 0) resolved.erase(0, prefix.size());
    return lowered(resolved) == lowered(path);
}

bool isAdministratorSid(PSID sid) {
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid);
}

// A disk file with no other name: no link, junction, folder or device.
bool isPlain(HANDLE entry, const BY_HANDLE_FILE_INFORMATION &info) {
    // A second hard link makes the file not plain, as does a reparse point, a folder or a device.
    const DWORD notPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return GetFileType(entry) == FILE_TYPE_DISK && !(info.dwFileAttributes & notPlain) && info.nNumberOfLinks == 1;
}

}  // namespace

std::optional<SharedFileFacts> sharedFileFacts(const std::wstring &path) {
    const OwnedHandle entry(openEntry(path, 0));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &info) || !isAt(entry.get(), path)) return std::nullopt;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // `owner` points into `descriptor`, so the facts are built before the descriptor is freed.
    if (GetSecurityInfo(entry.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS)
        return std::nullopt;
    SharedFileFacts facts{host::sidText(owner), isAdministratorSid(owner), isPlain(entry.get(), info)};
    LocalFree(descriptor);
    return facts;
}

bool removeSharedFileEntry(const std::wstring &path) {
    const OwnedHandle entry(openEntry(path, DELETE));
    if (!entry.valid()) {
        const DWORD error = GetLastError();
        // An entry already absent counts as removed; any other failure to open it does not.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Folders are never removed, and neither is an entry reached through a junction.
    if (!GetFileInformationByHandle(entry.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !isAt(entry.get(), path))
        return false;
    // Marks the entry for deletion; it goes once its last handle closes, at the earliest when
    // `entry` is destroyed.
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace vantrel::service
