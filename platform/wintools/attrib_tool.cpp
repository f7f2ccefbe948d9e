// attrib: file attributes. R maps to the owner's write bit; H and S have no POSIX meaning
// and are kept in an extended attribute where the file system allows one.

#include "platform/windows_path.h"
#include "platform/wintools/tool.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// The H, S and A letters are kept as plain Latin-1 text in this user-namespace extended attribute.
constexpr char kAttributeName[] = "user.vantrel.dosattrib";

QString storedFlags(const QByteArray &native) {
    char buffer[16] = {};
    // Reads at most 15 bytes so the buffer stays terminated. A missing attribute, any error, or a
    // file system without extended attributes returns -1, which gives empty flags.
    const ssize_t size = ::getxattr(native.constData(), kAttributeName, buffer, sizeof(buffer) - 1);
    return size > 0 ? QString::fromLatin1(buffer, static_cast<int>(size)) : QString();
}

void storeFlags(const QByteArray &native, const QString &flags) {
    const QByteArray bytes = flags.toLatin1();
    // An empty set removes the attribute instead of storing an empty value. The results of both
    // calls are not checked.
    if (bytes.isEmpty()) {
        ::removexattr(native.constData(), kAttributeName);
    } else {
        ::setxattr(native.constData(), kAttributeName, bytes.constData(), bytes.size(), 0);
    }
}

void setReadOnly(const QByteArray &native, bool readOnly) {
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) return;
    // Setting R clears write for owner, group and others. Clearing R adds back only the owner's
    // write bit. Masking with 07777 drops the file-type bits before chmod.
    const mode_t mode = readOnly ? (info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (info.st_mode | S_IWUSR);
    ::chmod(native.constData(), mode & 07777);
}

QString listing(const QString &path, const QByteArray &native) {
    const QString flags = storedFlags(native);
    const QFileInfo info(QString::fromLocal8Bit(native));
    QString columns = u"A    "_s;
    columns += flags.contains(u'S') ? u'S' : u' ';
    columns += flags.contains(u'H') ? u'H' : u' ';
    // The R column comes from whether this process can write the file, not from stored flags, and
    // the A column is always shown.
    columns += info.isWritable() ? u' ' : u'R';
    return columns + u"        "_s + path + u"\r\n"_s;
}

}  // namespace

int attribMain(const QStringList &arguments) {
    QStringList changes;
    QString path;
    for (const QString &argument : arguments) {
        // Only two-character "+x" or "-x" arguments are changes. Other arguments starting with "/"
        // are skipped, and the last remaining argument becomes the path.
        if ((argument.startsWith(u'+') || argument.startsWith(u'-')) && argument.size() == 2) {
            changes << argument.toUpper();
        } else if (!argument.startsWith(u'/')) {
            path = argument;
        }
    }
    const QByteArray native = nativePath(path).toLocal8Bit();
    if (path.isEmpty() || !QFileInfo::exists(QString::fromLocal8Bit(native))) {
        writeOut(u"File not found - %1\r\n"_s.arg(path));
        return 1;
    }
    if (changes.isEmpty()) {
        writeOut(listing(path, native));
        return 0;
    }
    QString flags = storedFlags(native);
    for (const QString &change : changes) {
        const QChar letter = change.at(1);
        const bool add = change.startsWith(u'+');
        if (letter == u'R') {
            setReadOnly(native, add);
        } else if (letter == u'H' || letter == u'S' || letter == u'A') {
            // Removing before appending keeps each letter at most once, so "+H +H" stores "H".
            flags.remove(letter);
            if (add) flags += letter;
        } else {
            writeOut(u"Parameter format not correct - %1\r\n"_s.arg(change));
            return 1;
        }
    }
    // Flags are stored once, after every change. An unknown letter returns before this point, but
    // any R change made before it stays applied.
    storeFlags(native, flags);
    return 0;
}

}  // namespace vantrel::wintools
