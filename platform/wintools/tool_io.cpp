#include "platform/wintools/tool.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

#include <unistd.h>
#include <cstdio>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

constexpr unsigned kAdministratorRid = 500;
constexpr unsigned kFirstUserRid = 1000;

}  // namespace

QByteArray machineId() {
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.readAll().trimmed();
            if (!id.isEmpty()) return id;
        }
    }
    return QSysInfo::machineHostName().toUtf8();
}

namespace {

QString machineSidPrefix() {
    const QByteArray digest = QCryptographicHash::hash(machineId(), QCryptographicHash::Sha256);
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        quint32 value = 0;
        for (int b = 0; b < 4; ++b) value = (value << 8) | static_cast<quint8>(digest[i * 4 + b]);
        parts << QString::number(value);
    }
    return u"S-1-5-21-"_s + parts.join(u'-');
}

}  // namespace

void writeOut(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void writeErr(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

QString readAllInput() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(input.readAll());
}

QString userSid(unsigned uid) {
    const unsigned rid = uid == 0 ? kAdministratorRid : kFirstUserRid + uid;
    return machineSidPrefix() + u'-' + QString::number(rid);
}

QString currentUserSid() {
    return userSid(::geteuid());
}

long uidOfSid(const QString &sid) {
    const QString prefix = machineSidPrefix() + u'-';
    if (!sid.startsWith(prefix)) return -1;
    bool ok = false;
    const long rid = sid.mid(prefix.size()).toLong(&ok);
    if (!ok) return -1;
    if (rid == kAdministratorRid) return 0;
    return rid >= static_cast<long>(kFirstUserRid) ? rid - kFirstUserRid : -1;
}

}  // namespace vantrel::wintools
