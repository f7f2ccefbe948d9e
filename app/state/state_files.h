#pragma once
// Reading and writing the small state files by Windows path text, with file-system failures
// as exceptions the stores can tell apart from everything else.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vantrel {

struct FileSystemError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file's text (UTF-8), or none when there is no file or only another user's that this
// user may not read; throws FileSystemError when it exists but cannot be read otherwise.
std::optional<QString> readStateFile(const QString &path);

// Replaces the file in one step (writeWindowsFile), so a reader, or the next start after a
// kill, meets either the old or the new content, never half of it. Throws FileSystemError.
void writeStateFile(const QString &path, const QByteArray &content);

// writeStateFile, and when another user's file is in the way (in a shared directory only
// its writer may replace it), its removal through the service and one more write.
QCoro::Task<> writeOwnStateFile(QString path, QByteArray content);

// Deletes the file when it exists; throws FileSystemError when that fails.
void removeStateFile(const QString &path);

}  // namespace vantrel
