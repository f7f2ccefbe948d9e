#include "service/linux/linux_shared_files.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::service {
namespace {

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    Descriptor(Descriptor &&other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept {
        std::swap(_fd, other._fd);
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

// The directory that holds `relative` below the data directory, each step taken without
// following a link, and the entry's own name; `error` says why there is none.
struct EntryPlace {
    Descriptor directory;
    std::string name;
};

std::optional<EntryPlace> placeOf(const std::string &nativeDataDirectory, const std::string &relative, int &error) {
    Descriptor directory(::open(nativeDataDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string rest = relative;
    for (auto slash = rest.find('/'); directory.get() >= 0 && slash != std::string::npos; slash = rest.find('/')) {
        directory = Descriptor(::openat(directory.get(), rest.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        rest.erase(0, slash + 1);
    }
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
    return SharedFileFacts{std::to_string(info.st_uid), info.st_uid == 0, S_ISREG(info.st_mode) && info.st_nlink == 1};
}

bool removeSharedEntry(const std::string &nativeDataDirectory, const std::string &relative) {
    int error = 0;
    const auto place = placeOf(nativeDataDirectory, relative, error);
    if (!place) return error == ENOENT;
    return ::unlinkat(place->directory.get(), place->name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace vantrel::service
