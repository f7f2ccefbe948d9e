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

// Replaces the file in one step: the bytes go to a new file beside it, which is flushed to
// disk and then renamed over the target (MoveFileEx with replace on Windows). A process
// killed at any moment leaves the old content or the new one, never a part of either; a
// link in the target's place is replaced, never followed. On Windows the new file is this
// user's, the local system account's and the administrators' alone, whatever the folder
// would hand down (C:\ProgramData gives every user read access). Here it keeps the old
// one's permission bits, and a file that is new in a directory whose files belong to their
// writers is its writer's alone from the start. False on any failure, with the reason in
// `error`; the target is then untouched.
bool writeWindowsFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Creates the directory with missing parents so that only this user (on Windows also the
// local system account and the administrators) may use it, whatever the folder it lies in
// hands down. True when it is there and a directory of this user's that no other user may
// enter or write to; a directory of another user's, or a link, makes it false.
bool ensurePrivateWindowsDirectory(const QString &path);

// Whose the entry at `path` is (a link's own owner, not its target's): files in the shared
// directories belong to the user who wrote them.
enum class FileOwnership { Absent, ThisUser, OtherUser };
FileOwnership windowsFileOwnership(const QString &path);

}  // namespace vantrel
