#pragma once
// The account's contact state in the shell: whether the e-mail is confirmed or must be, and
// the bound phone. It starts as the session has it.

#include "app/api/session.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

class ContactsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY contactsChanged)
    Q_PROPERTY(QString phone READ phoneText NOTIFY contactsChanged)

public:
    explicit ContactsState(const Session &session);

    bool emailVerified() const { return _emailVerified; }
    bool emailConfirmationRequired() const { return _emailConfirmationRequired; }
    const std::optional<QString> &phone() const { return _phone; }
    QString phoneText() const { return _phone.value_or(QString()); }
    bool phoneVerified() const { return _phoneVerified; }

signals:
    void contactsChanged();

private:
    bool _emailVerified;
    bool _emailConfirmationRequired;
    std::optional<QString> _phone;
    bool _phoneVerified;
};

}  // namespace vantrel
