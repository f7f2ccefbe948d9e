#pragma once
// The shell's one queue of toasts: each text is shown in a bar at the bottom of the window
// for about four seconds, one after another in the order they came.

#include "app/foundation/qt_property.h"
#include "app/shell/shell_timer.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

namespace vantrel {

class ToastQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell's context holds the queue")
    // The text on screen; empty when no toast is shown.
    VANTREL_PROPERTY(QString, text, _setText)

public:
    static constexpr std::chrono::milliseconds kShownFor{4000};

    explicit ToastQueue(ShellContext &context);

    void show(const QString &text);

signals:
    // Every text as it is queued: for front ends without a window.
    void posted(const QString &text);

private:
    void _showNext();

    QStringList _waiting;
    ShellTimer _timer;
};

}  // namespace vantrel
