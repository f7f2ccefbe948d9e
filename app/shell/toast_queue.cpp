/*
 * Shows one text at a time for kShownFor: each text's timer calls _showNext, which shows the next
 * waiting text or clears the bar.
 */
#include "app/shell/toast_queue.h"

#include <utility>

namespace vantrel {

ToastQueue::ToastQueue(std::shared_ptr<ScreenClock> clock) : _clock(std::move(clock)) {}

void ToastQueue::show(const QString &text) {
    if (_stopped) return;
    // posted fires as the text arrives, even while another toast is still on screen.
    emit posted(text);
    _enqueue({text});
}

void ToastQueue::stop() {
    _stopped = true;
    _waiting.clear();
    _timer.reset();
}

QStringList ToastQueue::takeUnseen() {
    QStringList unseen = std::exchange(_waiting, {});
    // The text on screen goes first, so the list keeps the order the texts were shown in.
    if (!_text.isEmpty()) unseen.prepend(_text);
    _timer.reset();
    _setText(QString());
    return unseen;
}

void ToastQueue::carryOver(const QStringList &texts) {
    if (!_stopped) _enqueue(texts);
}

void ToastQueue::_enqueue(const QStringList &texts) {
    _waiting += texts;
    // No running timer means no toast is on screen, so the first text shows at once; otherwise it
    // waits behind the current one.
    if (!_timer) _showNext();
}

void ToastQueue::_showNext() {
    // Called from the timer's own callback: the clock allows dropping it there.
    _timer.reset();
    _setText(_waiting.isEmpty() ? QString() : _waiting.takeFirst());
    // An empty queue clears the bar and starts no timer, so the next text queued is shown
    // immediately.
    if (!_text.isEmpty()) _timer = _clock->singleShot(kShownFor, [this] { _showNext(); });
}

}  // namespace vantrel
