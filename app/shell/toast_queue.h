#pragma once
// A queue of toasts: each text is shown in a bar at the bottom of the window for about four
// seconds, one after another in the order they came. The shell's context holds one; a
// screen outside the shell (sign-in) holds its own. When one screen replaces another, the
// texts the old one has not finished showing move to the new one's queue (takeUnseen,
// carryOver), so a message raised as the screen changes is still seen for its full time.

#include "app/foundation/qt_property.h"
#include "app/shell/screen_clock.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace vantrel {

class ToastQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a screen's state holds its queue")
    // The text on screen; empty when no toast is shown.
    VANTREL_PROPERTY(QString, text, _setText)

public:
    static constexpr std::chrono::milliseconds kShownFor{4000};

    explicit ToastQueue(std::shared_ptr<ScreenClock> clock);

    void show(const QString &text);
    // Off screen for good: the waiting texts are dropped, no timer runs and none starts.
    void stop();
    // The text on screen and the waiting ones, in order; this queue then shows nothing.
    QStringList takeUnseen();
    // Texts taken from the screen before: queued after this one's own, each shown its full
    // time; they were posted once already and are not posted again.
    void carryOver(const QStringList &texts);

signals:
    // Every text as it is queued: for front ends without a window.
    void posted(const QString &text);

private:
    void _enqueue(const QStringList &texts);
    void _showNext();

    std::shared_ptr<ScreenClock> _clock;
    std::unique_ptr<ScreenTimer> _timer;
    QStringList _waiting;
    bool _stopped = false;
};

}  // namespace vantrel
