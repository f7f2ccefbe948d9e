/*
 * Maps Windows path text onto native Linux directories. nativePathOf turns backslashes into
 * slashes and, for a drive-qualified path, passes the letter to driveRoot. driveRoot reads
 * VANTREL_DRIVE_<LETTER> first, and otherwise derives the directory from the C: directory, taken
 * from its environment variable or the build default. Nothing is cached, so each call sees the
 * current environment.
 */
#include "platform/host/drive_map.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#ifndef VANTREL_DRIVE_C_DEFAULT
#define VANTREL_DRIVE_C_DEFAULT "/var/lib/vantrel/drive_c"
#endif

namespace vantrel::host {
namespace {

std::string envOrEmpty(const std::string &name) {
    const char *value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

// Keeps a lone "/" so the root is never emptied; "/srv/c//" becomes "/srv/c".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool startsWithDrive(const std::string &path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

}  // namespace

std::string driveRoot(char letter) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const std::string own = envOrEmpty(std::string("VANTREL_DRIVE_") + upper);
    if (!own.empty()) return withoutTrailingSlash(own);
    std::string driveC = envOrEmpty("VANTREL_DRIVE_C");
    if (driveC.empty()) driveC = VANTREL_DRIVE_C_DEFAULT;
    driveC = withoutTrailingSlash(driveC);
    if (upper == 'C') return driveC;
    // Example: with C: at "/var/lib/vantrel/drive_c", drive d maps to "/var/lib/vantrel/drive_d";
    // a C: directory with no slash uses "." as the parent.
    const auto slash = driveC.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : driveC.substr(0, slash);
    return parent + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(upper)));
}

std::string nativePathOf(const std::string &windowsPath) {
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!startsWithDrive(path)) return path;
    std::string rest = path.substr(2);
    // "C:foo" gets a slash so it joins as "<root>/foo", and "C:" alone yields the bare root.
    if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
    return driveRoot(path[0]) + rest;
}

}  // namespace vantrel::host
