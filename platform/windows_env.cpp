#include "platform/windows_env.h"

#include "platform/host/windows_env_defaults.h"

#include <QByteArray>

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
#endif
}

}  // namespace vantrel
