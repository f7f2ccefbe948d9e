#pragma once
// The account's contact state in the shell: whether the e-mail is confirmed or must be, the
// bound phone, and the operations that change them: binding a phone with an SMS code and
// refreshing the phone and e-mail state from the service. It starts as the session has it;
// changes stay in memory, the stored session is not rewritten. The developer session
// ("qa-sample") asks the service nothing here.
//
// A request answered with an invalid session signs the user out when the user started it
// and is only noted when it ran in the background (SessionInvalidation).

#include "app/account/account_answers.h"
#include "app/account/phone_binding_dialog.h"
#include "app/account/session_invalidation.h"
#include "app/foundation/qt_property.h"
#include "app/shell/shell_context.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

class ContactsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    VANTREL_PROPERTY(bool, emailVerified, _setEmailVerified)
    VANTREL_PROPERTY(bool, emailConfirmationRequired, _setEmailConfirmationRequired)
    Q_PROPERTY(QString phone READ phoneText NOTIFY phoneChanged)
    VANTREL_PROPERTY(bool, phoneVerified, _setPhoneVerified)
    // A phone request is running.
    VANTREL_PROPERTY(bool, phoneBusy, _setPhoneBusy)
    // The last phone message, shown in the binding dialog; empty for none.
    VANTREL_PROPERTY(QString, phoneStatusText, _setPhoneStatusText)
    VANTREL_PROPERTY(bool, emailStatusBusy, _setEmailStatusBusy)
    VANTREL_PROPERTY(QString, emailStatusText, _setEmailStatusText)
    Q_PROPERTY(vantrel::PhoneBindingDialog *phoneDialog READ phoneDialog CONSTANT)

public:
    ContactsState(ShellContext &context, SessionInvalidation &invalidation, QObject *parent = nullptr);

    const std::optional<QString> &phone() const { return _phone; }
    QString phoneText() const { return _phone.value_or(QString()); }
    PhoneBindingDialog *phoneDialog() { return &_phoneDialog; }

    // The settings screen's phone row: the interactive refresh without waiting, and the
    // binding dialog.
    Q_INVOKABLE void openPhoneBinding();
    // The settings screen's e-mail row.
    Q_INVOKABLE void refreshEmailStatus();

    // Waits until the dialog is closed.
    QCoro::Task<> _showPhoneBindingDialog();
    // The service's answer, or none (busy, failed, off screen, invalid session).
    QCoro::Task<std::optional<PhoneStartAnswer>> _startPhoneConfirmation(QString phone);
    QCoro::Task<bool> _verifyPhoneConfirmation(QString phone, QString code);
    QCoro::Task<> _refreshPhoneStatus(bool interactive);
    QCoro::Task<> _refreshEmailStatus(bool interactive);

signals:
    void phoneChanged();

private:
    // How a status refresh reports: its source for the invalid-session reaction, whether the
    // user asked, the text when the request fails without one, where the message goes.
    struct StatusRequest {
        QString source;
        bool interactive = false;
        QString failureText;
        std::function<void(const QString &)> report;
    };
    // The answer object of a status request; none when the shell is off screen, the session
    // is invalid (dealt with) or the failure was reported.
    QCoro::Task<std::optional<Json>> _statusAnswer(ApiResult<Json> result, StatusRequest request);
    QCoro::Task<std::optional<PhoneStartAnswer>> _startPhoneSteps(QString phone);
    QCoro::Task<bool> _verifyPhoneSteps(QString phone, QString code);
    QCoro::Task<> _refreshPhoneSteps(bool interactive);
    QCoro::Task<> _refreshEmailSteps(bool interactive);
    // The phone request's outcome as status text, and as a toast when `toast`.
    void _reportPhone(const QString &message, bool toast);
    void _setPhone(std::optional<QString> phone);
    bool _developerSession() const { return _context.session.isQaSample(); }

    ShellContext &_context;
    SessionInvalidation &_invalidation;
    std::optional<QString> _phone;
    PhoneBindingDialog _phoneDialog{*this, _context};
};

}  // namespace vantrel
