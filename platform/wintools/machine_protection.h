#pragma once
// Linux stand-in for the Windows data-protection API. Machine scope: the key comes from
// /etc/machine-id and the entropy text, so any process on this machine can unseal, as on
// Windows. User scope (the secure-string form): the key also binds the user's identifier.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel::wintools {

QByteArray sealForMachine(const QByteArray &plain, const QByteArray &entropy);
std::optional<QByteArray> openForMachine(const QByteArray &sealed, const QByteArray &entropy);

// PowerShell's encrypted-string text (hex) for the current user.
QString sealSecureString(const QString &plain);
std::optional<QString> openSecureString(const QString &hexText);

}  // namespace vantrel::wintools
