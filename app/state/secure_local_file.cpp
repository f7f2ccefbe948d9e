/*
 * Keeps one text file sealed with WindowsLocalSecurity's machine protection and reads it back.
 * When no unprotect script accepts the stored text, the read hands that text back unchanged. A
 * write makes the parent directory, seals the text and writes it. It then starts the directory and
 * file hardening detached, so the call returns before icacls has run.
 */
#include "app/state/secure_local_file.h"

#include "app/foundation/operation.h"
#include "app/state/corlix_local_paths.h"
#include "app/state/windows_local_security.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

#include <QFile>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// Paths inside the shared state directory get the writer-owned shared grants; any other path gets
// the current user's owner grants.
QCoro::Task<> harden(QString path, bool directory) {
    if (!CorlixLocalPaths::isSharedStatePath(path)) return WindowsLocalSecurity::hardenPath(path, directory);
    return directory ? WindowsLocalSecurity::prepareSharedStateDirectory(path) : WindowsLocalSecurity::prepareSharedStateFile(path);
}

// Started without waiting: the caller goes on while the grants are applied.
void hardenInBackground(const QString &path, bool directory) {
    startDetached(u"secure file hardening"_s, harden(path, directory));
}

}  // namespace

// Never throws: a missing file, a file that yields no bytes, and any exception on the way all end
// as none.
QCoro::Task<std::optional<QString>> SecureLocalFile::readString() const {
    try {
        if (!windowsFileExists(_path)) co_return std::nullopt;
        const auto bytes = readWindowsFile(_path);
        if (!bytes) co_return std::nullopt;
        const QString text = QString::fromUtf8(*bytes);
        const auto plain = co_await WindowsLocalSecurity::unprotectString(text);
        co_return plain ? *plain : text;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> SecureLocalFile::writeString(QString text) const {
    const QString parent = windowsParent(_path);
    if (!parent.isEmpty() && !windowsDirectoryExists(parent) && !createWindowsDirectory(parent)) {
        throw SecureFileError("cannot create directory " + parent.toStdString());
    }
    if (!parent.isEmpty()) hardenInBackground(parent, true);

    const auto sealed = co_await WindowsLocalSecurity::protectString(text);
    if (!sealed || sealed->trimmed().isEmpty()) throw SecureFileError("machine protection is not available");
    QString why;
    if (!writeWindowsFile(_path, sealed->toUtf8(), &why)) throw SecureFileError(("cannot write " + _path + u": "_s + why).toStdString());

    // Reached only after a successful write, so the file is hardened only once it holds sealed
    // text.
    hardenInBackground(_path, false);
}

QCoro::Task<> SecureLocalFile::remove() const {
    QFile::remove(nativePath(_path));
    co_return;
}

}  // namespace vantrel
