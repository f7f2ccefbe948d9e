/*
 * Reads, replaces and deletes small state files by path text, and reports file-system failures as
 * FileSystemError with messages built by describe. writeOwnStateFile adds one retry over
 * writeStateFile: when the target that failed belongs to another user, it asks removeForeignFile
 * to clear it and writes again.
 */
#include "app/state/state_files.h"

#include "app/state/foreign_file_removal.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

#include <QFile>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Builds messages such as "cannot read <path>: <error text>".
std::string describe(const QString &what, const QString &path, const QString &why) {
    return (what + u' ' + path + u": "_s + why).toStdString();
}

}  // namespace

std::optional<QString> readStateFile(const QString &path) {
    if (!windowsFileExists(path)) return std::nullopt;
    QFile file(nativePath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        // Another user's file is that user's state, not this one's.
        if (windowsFileOwnership(path) == FileOwnership::OtherUser) return std::nullopt;
        throw FileSystemError(describe(u"cannot read"_s, path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // An empty file reads as an empty string, not as none.
    if (file.error() != QFileDevice::NoError) throw FileSystemError(describe(u"cannot read"_s, path, file.errorString()));
    return QString::fromUtf8(bytes);
}

void writeStateFile(const QString &path, const QByteArray &content) {
    QString why;
    if (!writeWindowsFile(path, content, &why)) throw FileSystemError(describe(u"cannot write"_s, path, why));
}

QCoro::Task<> writeOwnStateFile(QString path, QByteArray content) {
    try {
        writeStateFile(path, content);
        co_return;
    } catch (const FileSystemError &) {
        // Only another user's file justifies the removal; any other cause rethrows the first error
        // unchanged.
        if (windowsFileOwnership(path) != FileOwnership::OtherUser) throw;
    }
    const bool removed = co_await removeForeignFile(path);
    if (!removed) throw FileSystemError(describe(u"cannot write"_s, path, u"another user's file is in its place"_s));
    // A second failure propagates; there is no further attempt.
    writeStateFile(path, content);
}

void removeStateFile(const QString &path) {
    if (!windowsFileExists(path)) return;
    QFile file(nativePath(path));
    if (!file.remove()) throw FileSystemError(describe(u"cannot delete"_s, path, file.errorString()));
}

}  // namespace vantrel
