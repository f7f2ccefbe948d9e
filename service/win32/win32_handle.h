#pragma once
// A Windows handle that is closed when it goes out of scope. The interfaces disagree on how
// they say "no handle" (CreateFileW gives INVALID_HANDLE_VALUE, OpenProcess a null handle);
// neither is closed.

#include <windows.h>

namespace vantrel::service {

class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : _handle(handle) {}
    ~OwnedHandle() {
        if (valid()) CloseHandle(_handle);
    }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;

    bool valid() const { return _handle && _handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return _handle; }
    // For an interface that hands the handle back through a pointer.
    HANDLE *out() { return &_handle; }

private:
    HANDLE _handle = nullptr;
};

}  // namespace vantrel::service
