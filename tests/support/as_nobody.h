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

}  // namespace vantrel::test
