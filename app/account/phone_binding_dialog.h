#pragma once
// The phone binding dialog of the shell ("Привязать телефон"): the number, then, once an SMS
// code is on its way, the code. It keeps the code step and the number to verify for as long
// as it is open; its fields go when it closes. QML shows it while `open` and forwards taps.

#include "app/foundation/operation.h"
#include "app/foundation/qt_property.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

class ContactsState;

class PhoneBindingDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the contacts concern opens the dialog")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY codeStepChanged)
    // The fields as typed.
    VANTREL_PROPERTY(QString, phone, setPhone)
    VANTREL_PROPERTY(QString, code, setCode)
    Q_PROPERTY(QString mainButtonText READ mainButtonText NOTIFY codeStepChanged)

public:
    PhoneBindingDialog(ContactsState &contacts, OperationHost &host);

    bool open() const { return _open; }
    bool codeStep() const { return _codeStep; }
    QString mainButtonText() const;
    const std::optional<QString> &phoneToVerify() const { return _phoneToVerify; }

    // Opens the dialog for `phone` and waits until it is closed.
    QCoro::Task<> showUntilClosed(std::optional<QString> phone);

    // "Подтвердить" in the code step, "Получить код" before it.
    Q_INVOKABLE void submit();
    // "Закрыть".
    Q_INVOKABLE void close();

    QCoro::Task<> _submit();

signals:
    void openChanged();
    void codeStepChanged();
    void closed();

private:
    void _setCodeStep(bool codeStep);

    ContactsState &_contacts;
    OperationHost &_host;
    bool _open = false;
    bool _codeStep = false;
    std::optional<QString> _phoneToVerify;
};

}  // namespace vantrel
