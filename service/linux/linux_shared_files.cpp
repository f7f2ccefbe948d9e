/*
 * Resolves a slash-separated path below the data directory one directory at a time with openat,
 * refusing links at every step below the root, then inspects or unlinks the final entry relative
 * to the last directory descriptor. Both public functions go through placeOf, which yields the
 * open parent directory and the entry's name or an errno-style reason.
 */
#include "service/linux/linux_shared_files.h"

#include "service/linux/linux_descriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::service {
namespace {

// The directory that holds `relative` below the data directory, each step taken without
// following a link, and the entry's own name; `error` says why there is none.
struct EntryPlace {
    OwnedDescriptor directory;
    std::string name;
};

std::optional<EntryPlace> placeOf(const std::string &nativeDataDirectory, const std::string &relative, int &error) {
    // The data directory itself is opened following links; only the steps below it refuse them.
    OwnedDescriptor directory(::open(nativeDataDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string rest = relative;
    // For "state/prefs.json" this opens "state" and leaves "prefs.json" as the name; the loop ends
    // early once an open fails.
    for (auto slash = rest.find('/'); directory.get() >= 0 && slash != std::string::npos; slash = rest.find('/')) {
        directory =
            OwnedDescriptor(::openat(directory.get(), rest.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        rest.erase(0, slash + 1);
    }
    // A missing or linked directory yields the failed open's errno; a trailing slash leaves an
    // empty name and yields EINVAL.
    error = directory.get() < 0 ? errno : rest.empty() ? EINVAL : 0;
    if (error != 0) return std::nullopt;
    return EntryPlace{std::move(directory), rest};
}

}  // namespace

std::optional<SharedFileFacts> sharedEntryFacts(const std::string &nativeDataDirectory, const std::string &relative) {
    int error = 0;
    const auto place = placeOf(nativeDataDirectory, relative, error);
    struct stat info {};
    if (!place || ::fstatat(place->directory.get(), place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    // The owner is the decimal uid and uid 0 counts as administrator; a second hard link makes the
    // entry not plain.
    return SharedFileFacts{std::to_string(info.st_uid), info.st_uid == 0, S_ISREG(info.st_mode) && info.st_nlink == 1};
}

bool removeSharedEntry(const std::string &nativeDataDirectory, const std::string &relative) {
    int error = 0;
    const auto place = placeOf(nativeDataDirectory, relative, error);
    // A missing directory on the way counts as already removed; any other failure, a link in place
    // of a directory included, does not.
    if (!place) return error == ENOENT;
    // With no flags unlinkat removes a file or link but refuses a directory.
    return ::unlinkat(place->directory.get(), place->name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace vantrel::service
