#include "platform/windows_files.h"

#include "platform/windows_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {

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

bool writeWindowsFile(const QString &path, const QByteArray &bytes) {
    QFile file(nativePath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace vantrel
