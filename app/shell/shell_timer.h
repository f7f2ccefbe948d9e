#pragma once
// A one-shot timer that belongs to the signed-in shell. Its concern starts it (a start
// replaces a running one) and may cancel it; disposing the shell cancels every such timer
// at once, and a disposed shell starts none. A concern adds a timer with one member:
//
//     ShellTimer _vpnTapCooldownTimer{_context};

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel {

class ShellContext;
class ScreenTimer;

class ShellTimer {
public:
    explicit ShellTimer(ShellContext &context);
    ~ShellTimer();
    ShellTimer(const ShellTimer &) = delete;
    ShellTimer &operator=(const ShellTimer &) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> fire);
    void cancel();
    bool active() const { return _timer != nullptr; }

private:
    ShellContext &_context;
    std::unique_ptr<ScreenTimer> _timer;
};

}  // namespace vantrel
