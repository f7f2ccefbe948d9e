#include "app/shell/toast_queue.h"

namespace vantrel {

ToastQueue::ToastQueue(ShellContext &context) : _timer(context) {}

void ToastQueue::show(const QString &text) {
    _waiting.append(text);
    emit posted(text);
    if (!_timer.active()) _showNext();
}

void ToastQueue::_showNext() {
    _setText(_waiting.isEmpty() ? QString() : _waiting.takeFirst());
    if (!_text.isEmpty()) _timer.start(kShownFor, [this] { _showNext(); });
}

}  // namespace vantrel
