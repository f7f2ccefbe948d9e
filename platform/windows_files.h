#pragma once
// File-system questions asked with Windows path text; each goes through nativePath().

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

bool windowsDirectoryExists(const QString &path);
bool windowsFileExists(const QString &path);

// Creates the directory with missing parents; true when it exists afterwards.
bool createWindowsDirectory(const QString &path);

// Names of the entries of a directory, as the file system lists them.
enum class EntryKind { Files, Directories };
QStringList listWindowsDirectory(const QString &path, EntryKind kind);

std::optional<QByteArray> readWindowsFile(const QString &path);

// Replaces the file's contents; false on any failure.
bool writeWindowsFile(const QString &path, const QByteArray &bytes);

}  // namespace vantrel
