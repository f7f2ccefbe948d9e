#include "service/linux/linux_files.h"

#include "platform/host/plain_files.h"
#include "service/protocol/local_protocol.h"

#include <filesystem>

#include <sys/stat.h>

namespace vantrel::service {
namespace {

// On Windows a new log file inherits the folder's grants; where every local user may write
// to the folder, the app (running as that user) must be able to append as well.
std::optional<unsigned> modeLikeFolder(const std::string &path) {
    struct stat folder {};
    const auto directory = std::filesystem::path(path).parent_path();
    if (::stat(directory.c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH)) return 0666;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readServiceTokenFile(const std::string &nativePath) {
    const std::optional<std::string> content = host::readPlainFile(nativePath, kMaxTokenFileBytes);
    if (!content) return std::nullopt;
    return serviceTokenFromFile(*content);
}

void appendLogLine(const std::string &nativePath, const std::string &line) {
    host::appendToPlainFile(nativePath, line, modeLikeFolder(nativePath));
}

}  // namespace vantrel::service
