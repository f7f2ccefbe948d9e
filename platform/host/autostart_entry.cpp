/*
 * Reads, writes and removes the per-user entry that starts the program at login. On Windows this
 * is a value under the current user's Run registry key; elsewhere it is an XDG autostart desktop
 * file. Both forms launch the program path in double quotes, followed by kAutostartArgument.
 * readAutostartCommand returns the stored command text as written, still quoted, and returns none
 * when the entry is absent, empty or, for the desktop file, switched off.
 */
#include "platform/host/autostart_entry.h"

#ifdef _WIN32
#include "platform/host/win32_text.h"

#include <windows.h>
#else
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#endif

namespace vantrel::host {

#ifdef _WIN32

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"Vantrel";

}  // namespace

std::optional<std::string> readAutostartCommand() {
    DWORD bytes = 0;
    // This first call passes no buffer and only learns the size in bytes; RRF_NOEXPAND keeps
    // environment references unexpanded, as stored.
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The buffer gets one extra character so it holds a terminator even if the stored data lacks
    // one; resize then cuts at the first terminator.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value.data(),
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(value.find(L'\0'));
    if (value.empty()) return std::nullopt;
    return utf8FromWide(value);
}

bool writeAutostartEntry(const std::string &program) {
    // A quote inside the path would break the surrounding quotes, so such a path is refused.
    if (program.empty() || program.find('"') != std::string::npos) return false;
    const std::wstring command = L"\"" + wideFromUtf8(program) + L"\" " + wideFromUtf8(kAutostartArgument);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) return false;
    const LONG written = RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

bool removeAutostartEntry() {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
    // A missing Run key or value means there is nothing to remove, which counts as success.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    const LONG deleted = RegDeleteValueW(key, kValueName);
    RegCloseKey(key);
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

#else

namespace {

namespace fs = std::filesystem;

// Desktop-entry quoting of one argument: in double quotes, with ", `, $ and \ escaped by a
// backslash; then the value's own escaping doubles every backslash, and % is doubled for
// the field codes.
std::string quotedExecArgument(const std::string &argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        // Example: the path /opt/a$b becomes "/opt/a\$b" after the first pass and "/opt/a\\$b" in
        // the file.
        if (c == '\\') value += '\\';
        if (c == '%') value += '%';
        value += c;
    }
    return value;
}

std::optional<std::string> keyValue(const std::string &content, const std::string &key) {
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        // The first line starting with key= wins, whatever section it is in; the rest of that
        // line, untrimmed, is the value.
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string autostartEntryPath() {
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (configHome && fs::path(configHome).is_absolute()) {
        base = configHome;
    } else {
        const char *home = std::getenv("HOME");
        // Without HOME the base is a relative .config, resolved against the working directory.
        base = fs::path(home ? home : "") / ".config";
    }
    return (base / "autostart" / "vantrel.desktop").string();
}

std::optional<std::string> autostartExecValue(const std::string &program) {
    // A line break would end the Exec line and start another key in the file.
    if (program.empty() || program.find_first_of("\r\n") != std::string::npos) return std::nullopt;
    return quotedExecArgument(program) + " " + kAutostartArgument;
}

std::optional<std::string> readAutostartCommand() {
    std::ifstream file(autostartEntryPath(), std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    if (keyValue(content.str(), "Hidden") == "true" || keyValue(content.str(), "X-GNOME-Autostart-enabled") == "false") return std::nullopt;
    const std::optional<std::string> exec = keyValue(content.str(), "Exec");
    if (!exec || exec->empty()) return std::nullopt;
    return exec;
}

// Written beside the entry and renamed over it, so a reader never sees half an entry.
bool writeAutostartEntry(const std::string &program) {
    const std::optional<std::string> exec = autostartExecValue(program);
    if (!exec) return false;
    const fs::path path = autostartEntryPath();
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << "[Desktop Entry]\n"
                "Type=Application\n"
                "Name=Vantrel\n"
                "Exec="
             << *exec
             << "\n"
                "Terminal=false\n"
                "X-GNOME-Autostart-enabled=true\n";
        if (!file.flush()) return false;
    }
    // rename replaces an existing entry in one step; if it fails, the leftover partial file is
    // deleted.
    fs::rename(partial, path, error);
    if (error) fs::remove(partial, error);
    return fs::exists(path, error);
}

bool removeAutostartEntry() {
    std::error_code error;
    fs::remove(autostartEntryPath(), error);
    // Success means no entry is left, so removing an absent entry also returns true.
    return !fs::exists(autostartEntryPath(), error);
}

#endif

}  // namespace vantrel::host
