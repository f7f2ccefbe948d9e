/*
 * Supplies the settings tab's texts. The account rows get Russian fallbacks for an empty email or
 * phone, and the version line and about text are built from product constants. The about dialog is
 * controlled by a flag. The phone row follows ContactsState through a forwarded signal, while the
 * email is read from the session on each call and declared constant.
 */
#include "app/diagnostics/settings_state.h"

#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;

SettingsState::SettingsState(ShellContext &context, ContactsState &contacts, QObject *parent)
    : QObject(parent), _context(context), _contacts(contacts) {
    // Forwarding the contacts signal lets QML reread phoneText, with its fallback, whenever the
    // phone changes.
    connect(&_contacts, &ContactsState::phoneChanged, this, &SettingsState::phoneTextChanged);
}

QString SettingsState::emailText() const {
    const QString email = _context.session.email;
    return email.isEmpty() ? u"Не указана"_s : email;
}

QString SettingsState::phoneText() const {
    const QString phone = _contacts.phoneText();
    return phone.isEmpty() ? u"Не добавлен"_s : phone;
}

QString SettingsState::versionLine() {
    // The platform constant is upper-cased, so the line reads "Версия " plus the version, a comma
    // and the upper-cased platform.
    return u"Версия "_s + QString::fromLatin1(product::kAppVersion) + u", "_s + QString::fromLatin1(product::kPlatform).toUpper();
}

QString SettingsState::aboutText() {
    // The empty entries become blank lines once joined with newlines, separating the paragraphs.
    return QStringList{
        u"Vantrel для Windows и Android."_s,
        QString(),
        u"Версия: "_s + QString::fromLatin1(product::kAppVersion),
        u"На Windows системный компонент управляет VPN-действиями. На Android приложение использует системное разрешение VPN."_s,
        QString(),
        u"Если что-то не работает, раздел “Поддержка” отправит закодированный отчёт без паролей, токенов и приватных ключей."_s,
    }
        .join(u'\n');
}

void SettingsState::_showAbout() {
    // The dialog is not opened once the shell context is gone.
    if (_context.alive()) _setAboutShown(true);
}

}  // namespace vantrel
