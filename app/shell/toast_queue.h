#pragma once
// The shell's one queue of toasts: each text is shown in a bar at the bottom of the window
// for about four seconds, one after another in the order they came.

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
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    static constexpr std::chrono::milliseconds kShownFor{4000};

    explicit ToastQueue(ShellContext &context);

    QString text() const { return _text; }
    void show(const QString &text);

signals:
    void textChanged();

private:
    void _showNext();

    QStringList _waiting;
    QString _text;
    ShellTimer _timer;
};

}  // namespace vantrel
