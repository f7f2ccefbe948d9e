#pragma once
// A file descriptor that is closed when it goes out of scope; moving hands it on. A
// negative descriptor (a failed open) is none.

#include <utility>

#include <unistd.h>

namespace vantrel::service {

class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : _fd(fd) {}
    ~OwnedDescriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    OwnedDescriptor(OwnedDescriptor &&other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    OwnedDescriptor &operator=(OwnedDescriptor &&other) noexcept {
        std::swap(_fd, other._fd);
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor &) = delete;
    OwnedDescriptor &operator=(const OwnedDescriptor &) = delete;

    int get() const { return _fd; }

private:
    int _fd;
};

}  // namespace vantrel::service
