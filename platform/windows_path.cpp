/*
 * Turns Windows path text into a native path and splits or joins that text. On Windows the
 * conversion returns the text unchanged; elsewhere it goes through the host layer's drive mapping.
 * Parent and file name accept either separator, but joining always inserts a backslash.
 */
#include "platform/windows_path.h"

#include "platform/host/drive_map.h"

namespace vantrel {

QString nativePath(const QString &windowsPath) {
#ifdef Q_OS_WIN
    return windowsPath;
#else
    return QString::fromStdString(host::nativePathOf(windowsPath.toStdString()));
#endif
}

std::filesystem::path nativeFilesystemPath(const QString &windowsPath) {
#ifdef Q_OS_WIN
    return std::filesystem::path(windowsPath.toStdWString());
#else
    return std::filesystem::path(nativePath(windowsPath).toStdString());
#endif
}

QString windowsJoin(const QString &directory, const QString &name) {
    return directory + u'\\' + name;
}

namespace {
qsizetype lastSeparator(const QString &path) {
    return std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
}
}  // namespace

QString windowsParent(const QString &path) {
    const auto at = lastSeparator(path);
    return at < 0 ? QString() : path.left(at);
}

QString windowsFileName(const QString &path) {
    // With no separator the index is -1, so mid(0) returns the whole path, e.g. "a.txt" stays
    // "a.txt".
    return path.mid(lastSeparator(path) + 1);
}

}  // namespace vantrel
