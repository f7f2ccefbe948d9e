/*
 * Seals and opens byte strings with libsodium secretbox, under keys hashed from the machine
 * identifier and a context that names the scope. In machine scope the context carries the caller's
 * entropy, and in user scope the current user's SID. Both sides of a round trip must therefore
 * pass the same entropy or run as the same user. Sealed data is a random nonce followed by the
 * authenticated ciphertext; secure strings add UTF-16 and hex on top.
 */
#include "platform/wintools/machine_protection.h"

#include "platform/host/machine_identity.h"

#include <QRegularExpression>

#include <sodium.h>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

QByteArray deriveKey(const QByteArray &context) {
    // A zero byte separates the machine identifier from the context before both are hashed into a
    // key of crypto_secretbox_KEYBYTES.
    QByteArray material = QByteArray::fromStdString(host::machineId()) + '\0' + context;
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(key.data()), key.size(),
                       reinterpret_cast<const unsigned char *>(material.constData()), material.size(), nullptr, 0);
    return key;
}

QByteArray seal(const QByteArray &plain, const QByteArray &key) {
    if (sodium_init() < 0) return {};
    // Layout: nonce, then MAC and ciphertext, so five plain bytes give 24 + 16 + 5 = 45 bytes.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
                          nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return out;
}

std::optional<QByteArray> open(const QByteArray &sealed, const QByteArray &key) {
    if (sodium_init() < 0) return std::nullopt;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Anything shorter than nonce plus MAC cannot hold a message; a wrong key or an altered byte
    // fails authentication below instead.
    if (sealed.size() < overhead) return std::nullopt;
    QByteArray plain(sealed.size() - overhead, '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0) {
        return std::nullopt;
    }
    return plain;
}

QByteArray userKey() {
    return deriveKey("user\0" + QByteArray::fromStdString(host::currentUserSid()));
}

}  // namespace

QByteArray sealForMachine(const QByteArray &plain, const QByteArray &entropy) {
    return seal(plain, deriveKey("machine\0" + entropy));
}

std::optional<QByteArray> openForMachine(const QByteArray &sealed, const QByteArray &entropy) {
    return open(sealed, deriveKey("machine\0" + entropy));
}

QString sealSecureString(const QString &plain) {
    // The raw UTF-16 code units in host byte order, two bytes per unit.
    const QByteArray utf16(reinterpret_cast<const char *>(plain.utf16()), plain.size() * 2);
    return QString::fromLatin1(seal(utf16, userKey()).toHex());
}

std::optional<QString> openSecureString(const QString &hexText) {
    static const QRegularExpression hex(u"^([0-9a-fA-F]{2})+$"_s);
    if (!hex.match(hexText).hasMatch()) return std::nullopt;
    const auto bytes = open(QByteArray::fromHex(hexText.toLatin1()), userKey());
    // An odd byte count cannot be whole UTF-16 units and is refused.
    if (!bytes || bytes->size() % 2) return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(bytes->constData()), bytes->size() / 2);
}

}  // namespace vantrel::wintools
