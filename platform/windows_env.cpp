#include "platform/windows_env.h"

#include <QByteArray>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace vantrel {

using namespace Qt::StringLiterals;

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
    return u"user"_s;
}

void setIfMissing(const char *name, const QString &value) {
    if (!qEnvironmentVariableIsSet(name)) qputenv(name, value.toUtf8());
}

}  // namespace

void applyWindowsEnvironmentDefaults() {
    const QString profile = u"C:\\Users\\"_s + loginName();
    setIfMissing("SystemDrive", u"C:"_s);
    setIfMissing("ProgramData", u"C:\\ProgramData"_s);
    setIfMissing("ProgramFiles", u"C:\\Program Files"_s);
    setIfMissing("ProgramFiles(x86)", u"C:\\Program Files (x86)"_s);
    setIfMissing("USERPROFILE", profile);
    setIfMissing("APPDATA", profile + u"\\AppData\\Roaming"_s);
}
#endif

}  // namespace vantrel
