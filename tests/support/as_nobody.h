#pragma once
// Tests that need file permissions to bite: they run as root, so the code under test runs
// as the unprivileged user "nobody" for a moment, on files prepared for that.

#include "tests/support/temp_drive.h"

#include <sys/types.h>

namespace vantrel::test {

inline constexpr uid_t kNobody = 65534;

// Root can become "nobody" and back; other runs skip such tests.
bool canActAsNobody();

// While it lives, the process's effective user and group are "nobody".
class AsNobody {
public:
    AsNobody();
    ~AsNobody();
    AsNobody(const AsNobody &) = delete;
    AsNobody &operator=(const AsNobody &) = delete;
};

// `windowsFile` (which must exist) becomes nobody's with `mode`; the directories above it
// can be passed, and its own directory is writable by everyone, as the machine-wide state
// directory is.
void handToNobody(const TempDrive &drive, const QString &windowsFile, mode_t mode);

// A second ordinary user, whose files "nobody" may neither read nor replace.
inline constexpr uid_t kOtherUser = 65533;

// `windowsFile` (which must exist) becomes kOtherUser's alone (0600) in a directory that
// every user may add to while each file there is its writer's (sticky), as a previous user
// leaves a file in a machine-wide directory.
void leaveAsOtherUsersFile(const TempDrive &drive, const QString &windowsFile);

// Removes a native file with root's rights from a test that acts as "nobody" at the
// moment, as the privileged service does for the client; true once it is gone.
bool removeAsRoot(const QString &nativePath);

}  // namespace vantrel::test
