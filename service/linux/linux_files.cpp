#include "service/linux/linux_files.h"

#include "service/linux/linux_descriptor.h"
#include "service/protocol/local_protocol.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::service {
namespace {

// O_NOFOLLOW refuses a link as the last component; O_NONBLOCK keeps a FIFO or a device
// from holding the open (and the listener) up.
constexpr int kSafeOpen = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::optional<struct stat> regularFile(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info;
}

// On Windows a new log file inherits the folder's grants; where every local user may write
// to the folder, the app (running as that user) must be able to append as well.
void shareLikeDirectory(int fd, const std::string &path) {
    struct stat folder {};
    const auto directory = std::filesystem::path(path).parent_path();
    if (::stat(directory.c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH)) ::fchmod(fd, 0666);
}

}  // namespace

std::optional<std::string> readServiceTokenFile(const std::string &nativePath) {
    const OwnedDescriptor file(::open(nativePath.c_str(), O_RDONLY | kSafeOpen));
    const auto info = regularFile(file.get());
    if (!info || info->st_size > static_cast<off_t>(kMaxTokenFileBytes)) return std::nullopt;
    std::string content(kMaxTokenFileBytes + 1, '\0');
    std::size_t length = 0;
    while (length < content.size()) {
        const ssize_t n = ::read(file.get(), content.data() + length, content.size() - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    // It may have grown since fstat.
    if (length > kMaxTokenFileBytes) return std::nullopt;
    content.resize(length);
    return serviceTokenFromFile(content);
}

void appendLogLine(const std::string &nativePath, const std::string &line) {
    int fd = ::open(nativePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | kSafeOpen, 0644);
    if (fd >= 0) {
        shareLikeDirectory(fd, nativePath);
    } else if (errno == EEXIST) {
        fd = ::open(nativePath.c_str(), O_WRONLY | O_APPEND | kSafeOpen);
    }
    const OwnedDescriptor file(fd);
    const auto info = regularFile(file.get());
    if (!info || info->st_nlink != 1) return;
    // One write per line keeps lines of concurrent writers whole.
    [[maybe_unused]] const auto written = ::write(file.get(), line.data(), line.size());
}

}  // namespace vantrel::service
