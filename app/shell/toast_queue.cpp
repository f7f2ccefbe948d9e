#include "app/shell/toast_queue.h"

namespace vantrel {

ToastQueue::ToastQueue(std::shared_ptr<ScreenClock> clock) : _clock(std::move(clock)) {}

void ToastQueue::show(const QString &text) {
    if (_stopped) return;
    _waiting.append(text);
    emit posted(text);
    if (!_timer) _showNext();
}

void ToastQueue::stop() {
    _stopped = true;
    _waiting.clear();
    _timer.reset();
}

void ToastQueue::_showNext() {
    // Called from the timer's own callback: the clock allows dropping it there.
    _timer.reset();
    _setText(_waiting.isEmpty() ? QString() : _waiting.takeFirst());
    if (!_text.isEmpty()) _timer = _clock->singleShot(kShownFor, [this] { _showNext(); });
}

}  // namespace vantrel
