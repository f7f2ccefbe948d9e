#pragma once
// A modal bottom sheet that offers a list of values and answers the one tapped. The shell
// opens it (one at a time: a new question closes the open one unanswered); QML shows it
// while `open` and forwards the tap or the dismissal.

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

class ChoiceSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell opens its sheets")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QStringList options READ options NOTIFY changed)
    Q_PROPERTY(QString current READ current NOTIFY changed)

public:
    struct Question {
        QString title;
        QString subtitle;
        QStringList options;
        QString current;  // shown with a check mark
    };

    bool open() const { return _open; }
    QString title() const { return _question.title; }
    QString subtitle() const { return _question.subtitle; }
    QStringList options() const { return _question.options; }
    QString current() const { return _question.current; }

    // The tapped option, or none when the sheet was closed any other way.
    QCoro::Task<std::optional<QString>> ask(Question question);

    Q_INVOKABLE void pick(const QString &option);
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    void answered(std::optional<QString> option);

private:
    void _close(std::optional<QString> option);

    bool _open = false;
    Question _question;
};

}  // namespace vantrel
