// whoami: the current user, its identifier and its groups with the mandatory label, laid
// out as Windows prints them. root counts as an elevated administrator.

#include "platform/wintools/tool.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// Takes the effective user's passwd entry and falls back to "user" when there is no entry or no
// name, then prefixes the lowercased host name and a backslash; host "BOX" and login "alice" give
// "box\alice".
QString accountName() {
    const passwd *entry = ::getpwuid(::geteuid());
    const QString login = entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : u"user"_s;
    return QSysInfo::machineHostName().toLower() + u'\\' + login;
}

struct Group {
    QString name;
    QString type;
    QString sid;
    QString attributes;
};

QString pad(const QString &text, int width) {
    return text.leftJustified(width, u' ');
}

// Every call starts from the same six groups. When elevated, Administrators goes in at index 1,
// right after Everyone, with "Group owner" added to its attributes, and the High label is
// appended, giving eight rows. Otherwise only the Medium label is appended, giving seven.
QString groupsTable(bool elevated) {
    const QString enabled = u"Mandatory group, Enabled by default, Enabled group"_s;
    QList<Group> groups{
        {u"Everyone"_s, u"Well-known group"_s, u"S-1-1-0"_s, enabled},
        {u"BUILTIN\\Users"_s, u"Alias"_s, u"S-1-5-32-545"_s, enabled},
        {u"NT AUTHORITY\\INTERACTIVE"_s, u"Well-known group"_s, u"S-1-5-4"_s, enabled},
        {u"NT AUTHORITY\\Authenticated Users"_s, u"Well-known group"_s, u"S-1-5-11"_s, enabled},
        {u"NT AUTHORITY\\This Organization"_s, u"Well-known group"_s, u"S-1-5-15"_s, enabled},
        {u"LOCAL"_s, u"Well-known group"_s, u"S-1-2-0"_s, enabled},
    };
    if (elevated) {
        groups.insert(1, {u"BUILTIN\\Administrators"_s, u"Alias"_s, u"S-1-5-32-544"_s, enabled + u", Group owner"_s});
        // Label rows carry empty attributes, so after padding they end in spaces that the row loop
        // trims.
        groups << Group{u"Mandatory Label\\High Mandatory Level"_s, u"Label"_s, u"S-1-16-12288"_s, {}};
    } else {
        groups << Group{u"Mandatory Label\\Medium Mandatory Level"_s, u"Label"_s, u"S-1-16-8192"_s, {}};
    }

    // The SID column is 12 wide, but the longer SIDs such as "S-1-5-32-544" or "S-1-16-12288" fill
    // it exactly. leftJustified does not cut longer text, so a longer value would push the later
    // columns right.
    const int nameWidth = 61, typeWidth = 16, sidWidth = 12, attrWidth = 50;
    QString out = u"\r\nGROUP INFORMATION\r\n-----------------\r\n\r\n"_s;
    out += pad(u"Group Name"_s, nameWidth) + u' ' + pad(u"Type"_s, typeWidth) + u' ' + pad(u"SID"_s, sidWidth) + u' ' + u"Attributes"_s +
           u"\r\n"_s;
    out += QString(nameWidth, u'=') + u' ' + QString(typeWidth, u'=') + u' ' + QString(sidWidth, u'=') + u' ' + QString(attrWidth, u'=') +
           u"\r\n"_s;
    for (const Group &group : groups) {
        // trimmed() also removes leading spaces, but no name starts with one. It matters only for
        // the trailing padding left when attributes are empty.
        out += (pad(group.name, nameWidth) + u' ' + pad(group.type, typeWidth) + u' ' + pad(group.sid, sidWidth) + u' ' + group.attributes)
                   .trimmed() +
               u"\r\n"_s;
    }
    return out;
}

QString quoted(const QString &text) {
    return u'"' + text + u'"';
}

}  // namespace

// Arguments are lowercased only for matching, and each form must match the whole list in order.
// "/USER /FO CSV /NH" is accepted, but "/nh /user /fo csv" is not.
int whoamiMain(const QStringList &arguments) {
    const QStringList lowered = [&] {
        QStringList list;
        for (const QString &argument : arguments) list << argument.toLower();
        return list;
    }();
    if (lowered.isEmpty()) {
        writeOut(accountName() + u"\r\n"_s);
        return 0;
    }
    if (lowered == QStringList{u"/groups"_s}) {
        // The process counts as elevated only when its effective uid is 0.
        writeOut(groupsTable(::geteuid() == 0));
        return 0;
    }
    if (lowered == QStringList{u"/user"_s, u"/fo"_s, u"csv"_s, u"/nh"_s}) {
        writeOut(quoted(accountName()) + u',' + quoted(currentUserSid()) + u"\r\n"_s);
        return 0;
    }
    // Only a non-empty list reaches this line. The error quotes the first argument as it was
    // typed, not the lowercased copy.
    writeErr(u"ERROR: Invalid argument/option - '%1'.\r\nType \"WHOAMI /?\" for usage.\r\n"_s.arg(arguments.first()));
    return 1;
}

}  // namespace vantrel::wintools
