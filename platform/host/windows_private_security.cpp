/*
 * Builds a protected access list from SDDL that gives full control to this process's token user,
 * the local system account and the administrators, and uses it in two ways: as creation attributes
 * for new files and folders, and to overwrite the grants of an existing entry. Ownership checks
 * compare an entry's owner SID with the token's user and the token's default owner.
 * ensurePrivateDirectory combines these steps: it creates the folder, rejects files and reparse
 * points, and re-applies the grants only to a folder this user owns.
 */
#include "platform/host/windows_private_security.h"

#include "platform/host/win32_text.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace vantrel::host {
namespace {

// One kind of information about this process's token (TOKEN_USER, TOKEN_OWNER); empty
// when it cannot be read.
std::vector<BYTE> tokenInformation(TOKEN_INFORMATION_CLASS kind) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // The call with no buffer only reports the size it needs, so its failure is expected and its
    // return is ignored.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool read = size != 0 && GetTokenInformation(token, kind, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read) buffer.clear();
    return buffer;
}

// The returned SID points into `user`, so that vector must outlive every use of the pointer.
PSID thisUser(std::vector<BYTE> &user) {
    user = tokenInformation(TokenUser);
    return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
}

bool isThisUser(PSID sid) {
    std::vector<BYTE> user;
    if (const PSID own = thisUser(user); own && EqualSid(own, sid)) return true;
    // The token's default owner is checked too, because an elevated administrator's new objects
    // are owned by the administrators group rather than by the user.
    std::vector<BYTE> owner = tokenInformation(TokenOwner);
    return !owner.empty() && EqualSid(reinterpret_cast<TOKEN_OWNER *>(owner.data())->Owner, sid);
}

}  // namespace

PrivateSecurity::PrivateSecurity(Kind kind) {
    std::vector<BYTE> user;
    const std::wstring userSid = wideFromUtf8(sidText(thisUser(user)));
    // Without the user's SID no descriptor is built, so attributes() returns null and applyTo()
    // returns false.
    if (userSid.empty()) return;
    // "P": protected, nothing comes from the parent; "FA": full access; "SY" and "BA": the
    // local system account and the administrators; "OICI": inherited by files and folders.
    const std::wstring flags = kind == Kind::Directory ? L"OICI" : L"";
    // For a file the flags are empty, so the three entries grant access to that file alone and are
    // not inherited by anything.
    const std::wstring sddl = L"D:P(A;" + flags + L";FA;;;" + userSid + L")(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &_descriptor, nullptr)) {
        _descriptor = nullptr;
        return;
    }
    _attributes = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), _descriptor, FALSE};
}

PrivateSecurity::~PrivateSecurity() {
    if (_descriptor) LocalFree(_descriptor);
}

bool PrivateSecurity::applyTo(const std::wstring &path) const {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!_descriptor || !GetSecurityDescriptorDacl(_descriptor, &present, &dacl, &defaulted) || !present) return false;
    // The copy exists because SetNamedSecurityInfoW takes a non-const string pointer.
    std::wstring target = path;
    // PROTECTED_DACL_SECURITY_INFORMATION stops the parent's inheritable entries from being merged
    // back in.
    return SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

EntryOwner ownerOfEntry(const std::wstring &path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return EntryOwner::Absent;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS)
        return EntryOwner::OtherUser;
    const bool mine = isThisUser(owner);
    LocalFree(descriptor);
    return mine ? EntryOwner::ThisUser : EntryOwner::OtherUser;
}

bool ensurePrivateDirectory(const std::wstring &path) {
    PrivateSecurity security(PrivateSecurity::Kind::Directory);
    if (!CreateDirectoryW(path.c_str(), security.attributes()) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Rejecting reparse points turns away links and junctions, even when they lead to a directory.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    // One that was there already (an earlier version's, or this user's own) is closed now.
    return ownerOfEntry(path) == EntryOwner::ThisUser && security.applyTo(path);
}

}  // namespace vantrel::host
