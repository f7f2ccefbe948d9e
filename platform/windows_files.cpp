#include "platform/windows_files.h"

#include "platform/windows_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <optional>

#ifdef _WIN32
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

std::optional<QString> replaceThroughTemporary(const QString &target, const QString &temporary, const QByteArray &bytes) {
    const std::wstring from = temporary.toStdWString();
    const HANDLE file = CreateFileW(from.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

std::optional<QString> replaceThroughTemporary(const QString &target, const QString &temporary, const QByteArray &bytes) {
    const QByteArray from = QFile::encodeName(temporary);
    struct stat existing {};
    const bool replacing = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    const int descriptor = ::open(from.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

}  // namespace vantrel
