/*
 * Sets Windows-style environment variables that point into a C: profile for the effective user, so
 * Windows path text can be expanded on a Linux host.
 */
#include "platform/host/windows_env_defaults.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vantrel::host {

std::string loginName() {
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name) return entry->pw_name;
    // A uid without a passwd entry still gets a name, such as "user1000".
    return "user" + std::to_string(::geteuid());
}

void applyWindowsEnvironmentDefaults() {
    const std::string profile = "C:\\Users\\" + loginName();
    const std::pair<const char *, std::string> defaults[] = {
        {"SystemDrive", "C:"},
        {"ProgramData", "C:\\ProgramData"},
        {"ProgramFiles", "C:\\Program Files"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {"USERPROFILE", profile},
        {"APPDATA", profile + "\\AppData\\Roaming"},
        {"TEMP", profile + "\\AppData\\Local\\Temp"},
        {"TMP", profile + "\\AppData\\Local\\Temp"},
    };
    // The final setenv argument 0 keeps any value already set.
    for (const auto &[name, value] : defaults) ::setenv(name, value.c_str(), 0);
}

}  // namespace vantrel::host
