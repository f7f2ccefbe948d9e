#include "platform/windows_files.h"

#include "platform/windows_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <optional>

#ifdef _WIN32
#include "platform/host/windows_private_security.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

#ifdef _WIN32

std::optional<QString> lastError(const QString &step) {
    return step + u": "_s + qt_error_string(static_cast<int>(GetLastError()));
}

// The new file is private from the start: a folder's inherited grants (C:\ProgramData's
// read access for every user) never reach it, and the rename carries its grants along.
std::optional<QString> replaceThroughTemporary(const QString &target, const QString &temporary, const QByteArray &bytes) {
    const std::wstring from = temporary.toStdWString();
    host::PrivateSecurity security(host::PrivateSecurity::Kind::File);
    const HANDLE file = CreateFileW(from.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError(u"create "_s + temporary);
    DWORD written = 0;
    const bool complete = WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                          written == static_cast<DWORD>(bytes.size()) && FlushFileBuffers(file);
    std::optional<QString> failure = complete ? std::nullopt : lastError(u"write "_s + temporary);
    CloseHandle(file);
    const std::wstring to = target.toStdWString();
    if (!failure && !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure = lastError(u"replace "_s + target);
    }
    if (failure) DeleteFileW(from.c_str());
    return failure;
}

// Missing parents are made as any folder is; the folder itself is private.
bool isPrivateDirectory(const QString &target) {
    QDir().mkpath(QFileInfo(target).path());
    return host::ensurePrivateDirectory(target.toStdWString());
}

FileOwnership ownershipOf(const QString &target) {
    switch (host::ownerOfEntry(target.toStdWString())) {
    case host::EntryOwner::Absent:
        return FileOwnership::Absent;
    case host::EntryOwner::ThisUser:
        return FileOwnership::ThisUser;
    case host::EntryOwner::OtherUser:
        break;
    }
    return FileOwnership::OtherUser;
}

#else

std::optional<QString> lastError(const QString &step) {
    return step + u": "_s + qt_error_string(errno);
}

bool writeAll(int descriptor, const QByteArray &bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

// The rename itself reaches the disk only with its directory.
void syncDirectory(const QString &directory) {
    const int descriptor = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// A directory whose files belong to their writers (sticky: what the creator-owner grant
// stands for here) gives a new file to its writer alone from the start, as the inherited
// grants do on Windows; elsewhere the process's umask decides.
mode_t newFileMode(const QString &directory) {
    struct stat info {};
    const bool writersOwn = ::stat(QFile::encodeName(directory).constData(), &info) == 0 && (info.st_mode & S_ISVTX);
    return writersOwn ? 0600 : 0666;
}

std::optional<QString> replaceThroughTemporary(const QString &target, const QString &temporary, const QByteArray &bytes) {
    const QByteArray from = QFile::encodeName(temporary);
    struct stat existing {};
    const bool replacing = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    const int descriptor =
        ::open(from.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode(QFileInfo(target).path()));
    if (descriptor < 0) return lastError(u"create "_s + temporary);
    bool complete = writeAll(descriptor, bytes) && (!replacing || ::fchmod(descriptor, existing.st_mode & 07777) == 0);
    complete = complete && ::fsync(descriptor) == 0;
    std::optional<QString> failure = complete ? std::nullopt : lastError(u"write "_s + temporary);
    ::close(descriptor);
    if (!failure && ::rename(from.constData(), QFile::encodeName(target).constData()) != 0) failure = lastError(u"replace "_s + target);
    if (failure) {
        ::unlink(from.constData());
        return failure;
    }
    syncDirectory(QFileInfo(target).path());
    return std::nullopt;
}

// Missing parts are made 0700, from the root down; the directory itself must be this
// user's, a directory and not a link, and is closed to others when it is not yet.
bool isPrivateDirectory(const QString &target) {
    const QString absolute = QDir::cleanPath(target);
    QString path;
    for (const QString &part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    const QByteArray native = QFile::encodeName(absolute);
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    return (info.st_mode & 077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

FileOwnership ownershipOf(const QString &target) {
    struct stat info {};
    if (::lstat(QFile::encodeName(target).constData(), &info) != 0) return FileOwnership::Absent;
    return info.st_uid == ::geteuid() ? FileOwnership::ThisUser : FileOwnership::OtherUser;
}

#endif

}  // namespace

bool windowsDirectoryExists(const QString &path) {
    return QFileInfo(nativePath(path)).isDir();
}

bool windowsFileExists(const QString &path) {
    return QFileInfo(nativePath(path)).isFile();
}

bool createWindowsDirectory(const QString &path) {
    return QDir().mkpath(nativePath(path));
}

QStringList listWindowsDirectory(const QString &path, EntryKind kind) {
    const auto filter = kind == EntryKind::Files ? QDir::Files : QDir::Dirs;
    return QDir(nativePath(path)).entryList(filter | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
}

std::optional<QByteArray> readWindowsFile(const QString &path) {
    QFile file(nativePath(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

bool writeWindowsFile(const QString &path, const QByteArray &bytes, QString *error) {
    const QString target = nativePath(path);
    // Random, and created only if it does not exist: nobody can prepare the name beforehand.
    const QString temporary = target + u".%1.tmp"_s.arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
    const std::optional<QString> failure = replaceThroughTemporary(target, temporary, bytes);
    if (failure && error) *error = *failure;
    return !failure;
}

FileOwnership windowsFileOwnership(const QString &path) {
    return ownershipOf(nativePath(path));
}

bool ensurePrivateWindowsDirectory(const QString &path) {
    return isPrivateDirectory(nativePath(path));
}

}  // namespace vantrel
