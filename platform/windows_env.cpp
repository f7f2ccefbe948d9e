#include "platform/windows_env.h"

#include <QByteArray>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace vantrel {

std::optional<QString> environmentValue(const char *name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name);
}

std::optional<QString> presentEnvironmentValue(const char *name) {
    auto value = environmentValue(name);
    if (!value || value->trimmed().isEmpty()) return std::nullopt;
    return value;
}

#ifdef Q_OS_WIN
void applyWindowsEnvironmentDefaults() {}
#else
namespace {

QString loginName() {
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return QStringLiteral("user");
}

void setIfMissing(const char *name, const QString &value) {
    if (!qEnvironmentVariableIsSet(name)) qputenv(name, value.toUtf8());
}

}  // namespace

void applyWindowsEnvironmentDefaults() {
    const QString profile = QStringLiteral("C:\\Users\\") + loginName();
    setIfMissing("SystemDrive", QStringLiteral("C:"));
    setIfMissing("ProgramData", QStringLiteral("C:\\ProgramData"));
    setIfMissing("ProgramFiles", QStringLiteral("C:\\Program Files"));
    setIfMissing("ProgramFiles(x86)", QStringLiteral("C:\\Program Files (x86)"));
    setIfMissing("USERPROFILE", profile);
    setIfMissing("APPDATA", profile + QStringLiteral("\\AppData\\Roaming"));
}
#endif

}  // namespace vantrel
