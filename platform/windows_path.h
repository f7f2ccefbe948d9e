#pragma once
// Client code keeps Windows path text (C:\ProgramData\Corlix\...). Every file operation
// turns it into a native path here first: identity on Windows, the drive mapping of the
// host layer on Linux.

#include <QString>

#include <filesystem>

namespace vantrel {

QString nativePath(const QString &windowsPath);
// The same as a path of the standard library, for the host layer's plain C++ file helpers.
std::filesystem::path nativeFilesystemPath(const QString &windowsPath);

// dir + "\" + name, the way the client builds its paths.
QString windowsJoin(const QString &directory, const QString &name);

// Text before the last "\" or "/"; empty when there is none.
QString windowsParent(const QString &path);

// Last component after "\" or "/".
QString windowsFileName(const QString &path);

}  // namespace vantrel
