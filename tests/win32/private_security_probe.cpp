// Creates a private file (platform/host/windows_private_security.h) inside a folder that grants
// everyone full control of what is created below it, as a folder shared by all users may, and
// reports whether its grants give everyone anything; a file created without the private grants
// is reported beside it, to show that the folder's grant reaches what is not private. Then
// asks for private folders: a new one, and one where a file is.
//   private_security_probe <folder>   prints one line per question; exits 0 when it could ask

#include "platform/host/windows_private_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

namespace {

using vantrel::host::PrivateSecurity;

bool grantEveryoneInherited(const std::wstring &folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr)) return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring target = folder;
    const bool set = SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return set;
}

bool createFile(const std::wstring &path, SECURITY_ATTRIBUTES *attributes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// "<name> everyone=<true|false>", or "<name> unreadable".
void report(const std::wstring &folder, const wchar_t *name) {
    std::wstring path = folder + L"\\" + name;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor) !=
        ERROR_SUCCESS) {
        std::printf("%ls unreadable\n", name);
        return;
    }
    BYTE everyoneBuffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyoneBuffer;
    CreateWellKnownSid(WinWorldSid, nullptr, everyoneBuffer, &size);
    bool everyone = false;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER *header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto *allowed = reinterpret_cast<ACCESS_ALLOWED_ACE *>(header);
        if (EqualSid(const_cast<DWORD *>(&allowed->SidStart), everyoneBuffer)) everyone = true;
    }
    std::printf("%ls everyone=%s\n", name, everyone ? "true" : "false");
    LocalFree(descriptor);
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc != 2) return 2;
    const std::wstring folder = argv[1];
    if (!CreateDirectoryW(folder.c_str(), nullptr) || !grantEveryoneInherited(folder)) return 1;

    PrivateSecurity fileSecurity(PrivateSecurity::Kind::File);
    createFile(folder + L"\\private.conf", fileSecurity.attributes());
    createFile(folder + L"\\plain.conf", nullptr);
    for (const wchar_t *name : {L"private.conf", L"plain.conf"}) report(folder, name);
    std::printf("new-folder private=%s\n", vantrel::host::ensurePrivateDirectory(folder + L"\\updates") ? "true" : "false");
    std::printf("file-as-folder private=%s\n", vantrel::host::ensurePrivateDirectory(folder + L"\\plain.conf") ? "true" : "false");
    return 0;
}
