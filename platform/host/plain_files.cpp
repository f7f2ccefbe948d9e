/*
 * Opens small files defensively on Windows and POSIX. Each branch opens without following a final
 * link, then checks through the open handle that the object is a plain disk file before any byte
 * is read or written. readPlainFile bounds the read to maxBytes, and appendToPlainFile writes once
 * in append mode after refusing files with more than one link. FileHandle closes what was opened
 * on every return path.
 */
#include "platform/host/plain_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel::host {
namespace {

#ifdef _WIN32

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

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of what it names; such a file, a
// folder or anything but a disk file is then refused.
std::optional<BY_HANDLE_FILE_INFORMATION> plainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    // Refuses the invalid handle of a failed open, and pipes and character devices, before asking
    // for attributes.
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info))
        return std::nullopt;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return std::nullopt;
    return info;
}

std::optional<std::size_t> readSome(HANDLE file, char *into, std::size_t size) {
    DWORD read = 0;
    // A single read; the caller's loop repeats it until end of file or a full buffer.
    if (!ReadFile(file, into, static_cast<DWORD>(size), &read, nullptr)) return std::nullopt;
    return read;
}

#else

// Closes the descriptor when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd) : _fd(fd) {}
    ~FileHandle() {
        if (_fd >= 0) ::close(_fd);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

// O_NOFOLLOW refuses a link as the last component; O_NONBLOCK keeps a FIFO or a device from
// holding the open up.
constexpr int kSafeOpen = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::optional<struct stat> plainFile(int fd) {
    struct stat info {};
    // The check runs on the descriptor, not the path, so a file swapped after the open cannot
    // pass; a failed open (-1) also ends here.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info;
}

std::optional<std::size_t> readSome(int fd, char *into, std::size_t size) {
    while (true) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        // A read interrupted by a signal is retried; any other error fails the whole read.
        if (errno != EINTR) return std::nullopt;
    }
}

#endif

}  // namespace

std::optional<std::string> readPlainFile(const std::filesystem::path &path, std::size_t maxBytes) {
#ifdef _WIN32
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const auto info = plainFile(file.get());
    // A file of 4 GiB or more has a nonzero high size word and is refused.
    if (!info || info->nFileSizeHigh != 0 || info->nFileSizeLow > maxBytes) return std::nullopt;
#else
    const FileHandle file(::open(path.c_str(), O_RDONLY | kSafeOpen));
    const auto info = plainFile(file.get());
    if (!info || static_cast<std::uintmax_t>(info->st_size) > maxBytes) return std::nullopt;
#endif
    // One byte more than allowed tells a file that grew since its size was read.
    std::string content(maxBytes + 1, '\0');
    std::size_t length = 0;
    while (length < content.size()) {
        const std::optional<std::size_t> n = readSome(file.get(), content.data() + length, content.size() - length);
        if (!n) return std::nullopt;
        if (*n == 0) break;
        length += *n;
    }
    // Example: with maxBytes 4096, a file that grew to 5000 bytes after the size check fills all
    // 4097 bytes and is refused.
    if (length > maxBytes) return std::nullopt;
    content.resize(length);
    return content;
}

bool appendToPlainFile(const std::filesystem::path &path, std::string_view bytes, std::optional<unsigned> newFileMode) {
#ifdef _WIN32
    (void)newFileMode;
    const FileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const auto info = plainFile(file.get());
    if (!info || info->nNumberOfLinks != 1) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
#else
    // O_EXCL lets the code tell a newly created file, which alone gets newFileMode, from an
    // existing one; without newFileMode a new file gets 0666 less the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | kSafeOpen, 0666);
    if (fd >= 0 && newFileMode) {
        ::fchmod(fd, static_cast<mode_t>(*newFileMode));
    } else if (fd < 0 && errno == EEXIST) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | kSafeOpen);
    }
    const FileHandle file(fd);
    const auto info = plainFile(file.get());
    // The check applies to created and reopened files alike, and a failed check returns before
    // anything is written.
    if (!info || info->st_nlink != 1) return false;
    // A partial write also returns false.
    return ::write(file.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
#endif
}

}  // namespace vantrel::host
