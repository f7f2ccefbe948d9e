// icacls: explicit grants turned into POSIX modes (see icacls_grants.h). "/T" applies the
// change to everything below a directory; "/remove" takes grants away, which the modes the
// remaining grants stand for already do.

#include "platform/host/drive_map.h"
#include "platform/wintools/lite/icacls_grants.h"
#include "platform/wintools/lite/lite_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vantrel::wintools::lite {
namespace {

constexpr int kInvalidParameter = 87;

bool isSticky(const std::string &nativeDirectory) {
    struct stat info {};
    return ::stat(nativeDirectory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
}

// A sticky directory, or a file in one: what it holds belongs to its writer already.
bool belongsToWriter(const std::string &nativeFile, bool directory) {
    return directory ? isSticky(nativeFile) : isSticky(std::filesystem::path(nativeFile).parent_path().string());
}

int applyTo(const std::string &nativeFile, const Plan &plan) {
    struct stat info {};
    if (::stat(nativeFile.c_str(), &info) != 0) return errno;
    const bool directory = S_ISDIR(info.st_mode);
    const mode_t ownerOnly = directory ? 0700 : (info.st_mode & 0100) | 0600;
    mode_t mode;
    if (plan.creatorOwned) {
        mode = directory ? 01777 : ownerOnly;
    } else if (plan.shared) {
        mode = directory ? 0777 : (info.st_mode & 0111) | 0666;
    } else if (belongsToWriter(nativeFile, directory)) {
        // A grant to one user only adds to what already belongs to its writer.
        mode = info.st_mode & 07777;
    } else {
        mode = ownerOnly;
        if (plan.ownerUid >= 0 && ::geteuid() == 0 &&
            ::chown(nativeFile.c_str(), static_cast<uid_t>(plan.ownerUid), static_cast<gid_t>(-1)) != 0) {
            return errno;
        }
    }
    if (plan.othersRemoved) mode &= ~mode_t(S_IRWXG | S_IRWXO);
    return ::chmod(nativeFile.c_str(), mode) == 0 ? 0 : errno;
}

std::string failureText(int error) {
    switch (error) {
    case ENOENT:
        return "The system cannot find the file specified.";
    case EACCES:
    case EPERM:
        return "Access is denied.";
    default:
        return std::strerror(error);
    }
}

int windowsCode(int error) {
    switch (error) {
    case ENOENT:
        return 2;
    case EACCES:
    case EPERM:
        return 5;
    default:
        return 1;
    }
}

int invalidParameter(const std::string &argument) {
    writeErr("Invalid parameter \"" + argument + "\"\r\n");
    return kInvalidParameter;
}

// The path itself, and with /T everything below it, depth first in directory order;
// directories that cannot be read are skipped.
std::vector<std::string> targetsOf(const std::string &native, bool recursive) {
    std::vector<std::string> targets{native};
    std::error_code error;
    if (!recursive || !std::filesystem::is_directory(native, error)) return targets;
    std::filesystem::recursive_directory_iterator it(native, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) targets.push_back(it->path().string());
    return targets;
}

}  // namespace

int icaclsMain(const Arguments &arguments) {
    if (arguments.empty()) return invalidParameter({});
    const std::string &path = arguments.front();
    std::vector<Grant> grants;
    std::vector<std::string> removed;
    bool recursive = false;
    bool granting = false;
    bool removing = false;
    for (auto argument = arguments.begin() + 1; argument != arguments.end(); ++argument) {
        const std::string lowered = asciiLower(*argument);
        if (lowered == "/grant" || lowered == "/grant:r") {
            granting = true;
            removing = false;
        } else if (lowered == "/t") {
            recursive = true;
            granting = removing = false;
        } else if (lowered.starts_with("/inheritance:")) {
            granting = removing = false;  // inheritance has no POSIX counterpart; modes are set per path
        } else if (lowered == "/remove" || lowered == "/remove:g" || lowered == "/remove:d") {
            // The SIDs that follow lose their explicit grants: the grants given decide the mode.
            granting = false;
            removing = true;
        } else if (removing && !argument->starts_with('/')) {
            removed.push_back(*argument);
        } else if (const auto grant = granting ? parseGrant(*argument) : std::nullopt) {
            grants.push_back(*grant);
        } else {
            return invalidParameter(*argument);
        }
    }

    const Plan plan = planFor(grants, removed);
    const std::string native = host::nativePathOf(path);
    int processed = 0, failed = 0, lastError = 0;
    std::string out;
    for (const std::string &target : targetsOf(native, recursive)) {
        std::string shown = path + target.substr(native.size());
        std::replace(shown.begin() + static_cast<std::ptrdiff_t>(path.size()), shown.end(), '/', '\\');
        if (const int error = applyTo(target, plan); error != 0) {
            ++failed;
            lastError = error;
            writeErr(shown + ": " + failureText(error) + "\r\n");
        } else {
            ++processed;
            out += "processed file: " + shown + "\r\n";
        }
    }
    out += "Successfully processed " + std::to_string(processed) + " files; Failed processing " + std::to_string(failed) + " files\r\n";
    writeOut(out);
    return failed ? windowsCode(lastError) : 0;
}

}  // namespace vantrel::wintools::lite
