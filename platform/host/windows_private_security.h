#pragma once
// What the client keeps on Windows is its user's alone: full control for that user, the local
// system account and the administrators, and nothing inherited from the folder it lies in.
// C:\ProgramData lets every user read what is created below it, and a folder shared by all
// users may carry grants that name another user; a private file or folder takes none of
// them. Windows only; plain C++, so that the Windows test programs check it under Wine.

#include <windows.h>

#include <string>

namespace vantrel::host {

// The security attributes of a new private file or folder (a folder's grants are inherited
// by what is created in it). `attributes()` is null when they could not be built; what is
// created with it then inherits as anything else does.
class PrivateSecurity {
public:
    enum class Kind { File, Directory };
    explicit PrivateSecurity(Kind kind);
    ~PrivateSecurity();
    PrivateSecurity(const PrivateSecurity &) = delete;
    PrivateSecurity &operator=(const PrivateSecurity &) = delete;

    SECURITY_ATTRIBUTES *attributes() { return _descriptor ? &_attributes : nullptr; }

    // Replaces the grants of an existing entry (one this user owns) with these.
    bool applyTo(const std::wstring &path) const;

private:
    PSECURITY_DESCRIPTOR _descriptor = nullptr;
    SECURITY_ATTRIBUTES _attributes{};
};

// Whose the entry is: this process's user's (or the owner its new objects get, the
// administrators for an elevated administrator), another's, or nobody's when it is absent.
enum class EntryOwner { Absent, ThisUser, OtherUser };
EntryOwner ownerOfEntry(const std::wstring &path);

// Creates the folder private (its parent must exist), or makes an existing folder of this
// user's private. False for a link or junction, a file, another user's folder, or grants
// that cannot be set.
bool ensurePrivateDirectory(const std::wstring &path);

}  // namespace vantrel::host
