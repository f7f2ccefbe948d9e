#include "platform/windows_env.h"

#include "platform/host/windows_env_defaults.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

#include <QByteArray>
#include <QFile>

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

void applyWindowsEnvironmentDefaults() {
#ifndef Q_OS_WIN
    host::applyWindowsEnvironmentDefaults();
    // %TEMP% is the user's own on Windows; Qt and every program the client starts find the
    // temporary directory through TMPDIR here, which would otherwise be the shared /tmp.
    const auto temp = presentEnvironmentValue("TEMP");
    if (!qEnvironmentVariableIsSet("TMPDIR") && temp && ensurePrivateWindowsDirectory(*temp)) {
        qputenv("TMPDIR", QFile::encodeName(nativePath(*temp)));
    }
#endif
}

}  // namespace vantrel
