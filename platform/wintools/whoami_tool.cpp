// whoami: the current user, its identifier and its groups with the mandatory label, laid
// out as Windows prints them. root counts as an elevated administrator.

#include "platform/wintools/tool.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace vantrel::wintools {
namespace {

QString accountName() {
    const passwd *entry = ::getpwuid(::geteuid());
    const QString login = entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("user");
    return QSysInfo::machineHostName().toLower() + QLatin1Char('\\') + login;
}

struct Group {
    QString name;
    QString type;
    QString sid;
    QString attributes;
};

QString pad(const QString &text, int width) {
    return text.leftJustified(width, QLatin1Char(' '));
}

QString groupsTable(bool elevated) {
    const QString enabled = QStringLiteral("Mandatory group, Enabled by default, Enabled group");
    QList<Group> groups{
        {QStringLiteral("Everyone"), QStringLiteral("Well-known group"), QStringLiteral("S-1-1-0"), enabled},
        {QStringLiteral("BUILTIN\\Users"), QStringLiteral("Alias"), QStringLiteral("S-1-5-32-545"), enabled},
        {QStringLiteral("NT AUTHORITY\\INTERACTIVE"), QStringLiteral("Well-known group"), QStringLiteral("S-1-5-4"), enabled},
        {QStringLiteral("NT AUTHORITY\\Authenticated Users"), QStringLiteral("Well-known group"), QStringLiteral("S-1-5-11"), enabled},
        {QStringLiteral("NT AUTHORITY\\This Organization"), QStringLiteral("Well-known group"), QStringLiteral("S-1-5-15"), enabled},
        {QStringLiteral("LOCAL"), QStringLiteral("Well-known group"), QStringLiteral("S-1-2-0"), enabled},
    };
    if (elevated) {
        groups.insert(1, {QStringLiteral("BUILTIN\\Administrators"), QStringLiteral("Alias"), QStringLiteral("S-1-5-32-544"),
                          enabled + QStringLiteral(", Group owner")});
        groups << Group{
            QStringLiteral("Mandatory Label\\High Mandatory Level"), QStringLiteral("Label"), QStringLiteral("S-1-16-12288"), {}};
    } else {
        groups << Group{
            QStringLiteral("Mandatory Label\\Medium Mandatory Level"), QStringLiteral("Label"), QStringLiteral("S-1-16-8192"), {}};
    }

    const int nameWidth = 61, typeWidth = 16, sidWidth = 12, attrWidth = 50;
    QString out = QStringLiteral("\r\nGROUP INFORMATION\r\n-----------------\r\n\r\n");
    out += pad(QStringLiteral("Group Name"), nameWidth) + QLatin1Char(' ') + pad(QStringLiteral("Type"), typeWidth) + QLatin1Char(' ') +
           pad(QStringLiteral("SID"), sidWidth) + QLatin1Char(' ') + QStringLiteral("Attributes") + QStringLiteral("\r\n");
    out += QString(nameWidth, QLatin1Char('=')) + QLatin1Char(' ') + QString(typeWidth, QLatin1Char('=')) + QLatin1Char(' ') +
           QString(sidWidth, QLatin1Char('=')) + QLatin1Char(' ') + QString(attrWidth, QLatin1Char('=')) + QStringLiteral("\r\n");
    for (const Group &group : groups) {
        out += (pad(group.name, nameWidth) + QLatin1Char(' ') + pad(group.type, typeWidth) + QLatin1Char(' ') + pad(group.sid, sidWidth) +
                QLatin1Char(' ') + group.attributes)
                   .trimmed() +
               QStringLiteral("\r\n");
    }
    return out;
}

QString quoted(const QString &text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

int whoamiMain(const QStringList &arguments) {
    const QStringList lowered = [&] {
        QStringList list;
        for (const QString &argument : arguments) list << argument.toLower();
        return list;
    }();
    if (lowered.isEmpty()) {
        writeOut(accountName() + QStringLiteral("\r\n"));
        return 0;
    }
    if (lowered == QStringList{QStringLiteral("/groups")}) {
        writeOut(groupsTable(::geteuid() == 0));
        return 0;
    }
    if (lowered == QStringList{QStringLiteral("/user"), QStringLiteral("/fo"), QStringLiteral("csv"), QStringLiteral("/nh")}) {
        writeOut(quoted(accountName()) + QLatin1Char(',') + quoted(currentUserSid()) + QStringLiteral("\r\n"));
        return 0;
    }
    writeErr(QStringLiteral("ERROR: Invalid argument/option - '%1'.\r\nType \"WHOAMI /?\" for usage.\r\n").arg(arguments.first()));
    return 1;
}

}  // namespace vantrel::wintools
