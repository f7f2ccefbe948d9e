#pragma once
// What the settings tab shows beyond the shell's own fields: the account rows' values with
// their fallbacks, the version line, the about dialog and the way to the support page. The
// rows' actions are the shell's existing operations (theme, language, contacts, sign-out,
// updates); nothing here changes a setting.

#include "app/account/contacts_state.h"
#include "app/diagnostics/diagnostics_route.h"
#include "app/foundation/qt_property.h"
#include "app/shell/shell_context.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace vantrel {

class SettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(QString emailText READ emailText CONSTANT)
    Q_PROPERTY(QString phoneText READ phoneText NOTIFY phoneTextChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QString aboutText READ aboutText CONSTANT)
    // The about dialog is open.
    VANTREL_PROPERTY(bool, aboutShown, _setAboutShown)
    Q_PROPERTY(vantrel::DiagnosticsRoute *diagnostics READ diagnostics CONSTANT)

public:
    SettingsState(ShellContext &context, ContactsState &contacts, QObject *parent = nullptr);

    QString emailText() const;
    QString phoneText() const;
    static QString versionLine();
    static QString aboutText();
    DiagnosticsRoute *diagnostics() { return &_diagnostics; }

    Q_INVOKABLE void showAbout() { _showAbout(); }
    Q_INVOKABLE void closeAbout() { _setAboutShown(false); }
    // The row "Поддержка".
    Q_INVOKABLE void openSupport() { _diagnostics.open(); }

    void _showAbout();

signals:
    void phoneTextChanged();

private:
    ShellContext &_context;
    ContactsState &_contacts;
    DiagnosticsRoute _diagnostics{_context};
};

}  // namespace vantrel
