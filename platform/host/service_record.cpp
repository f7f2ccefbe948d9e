/*
 * Keeps one key=value file per service in a directory on the mapped C: drive. writeServiceRecord
 * writes all fields to a ".tmp" sibling and renames it over the record, so a reader sees either
 * the old file or the new one, each whole. readServiceRecord parses whatever keys are present and
 * uses defaults for the rest. serviceState combines the record's existence with the live flags of
 * the interface it names, so no running state is stored.
 */
#include "platform/host/service_record.h"

#include "platform/host/drive_map.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vantrel::host {
namespace {

std::map<std::string, std::string> parseLines(std::istream &in) {
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return so files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        // Lines without "=" are ignored. Only the first "=" splits, so values may contain "=", and
        // a repeated key keeps its last value.
        if (eq == std::string::npos) continue;
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

long toLong(const std::string &text) {
    try {
        return std::stol(text);
    } catch (...) {
        return 0;
    }
}

// Items separated by ";" (routes contain blanks).
std::vector<std::string> splitList(const std::string &text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ';');) {
        // Empty items, from ";;" or an empty value, are dropped.
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

std::string joinList(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ";") + item;
    return text;
}

}  // namespace

std::string serviceRecordDirectory() {
    return nativePathOf("C:\\Windows\\System32\\config\\vantrel-scm");
}

std::string serviceRecordPath(const std::string &serviceName) {
    return serviceRecordDirectory() + "/" + serviceName + ".service";
}

std::optional<ServiceRecord> readServiceRecord(const std::string &serviceName) {
    std::ifstream in(serviceRecordPath(serviceName));
    if (!in) return std::nullopt;
    auto values = parseLines(in);
    ServiceRecord record;
    // operator[] inserts empty values for absent keys, so every other missing field reads as empty
    // text.
    record.name = values.count("name") ? values["name"] : serviceName;
    record.displayName = values["display"];
    record.binaryPath = values["binary"];
    record.configPath = values["config"];
    record.interfaceName = values["interface"];
    // An empty or absent start value keeps the struct's default "demand".
    if (!values["start"].empty()) record.startType = values["start"];
    record.processId = toLong(values["pid"]);
    record.bypassRoutes = splitList(values["bypass"]);
    return record;
}

bool writeServiceRecord(const ServiceRecord &record) {
    std::error_code ec;
    // A failure here is ignored; opening the temporary file then fails and the function returns
    // false.
    std::filesystem::create_directories(serviceRecordDirectory(), ec);
    const std::string path = serviceRecordPath(record.name);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return false;
        out << "name=" << record.name << '\n'
            << "display=" << record.displayName << '\n'
            << "binary=" << record.binaryPath << '\n'
            << "config=" << record.configPath << '\n'
            << "interface=" << record.interfaceName << '\n'
            << "start=" << record.startType << '\n'
            << "pid=" << record.processId << '\n'
            << "bypass=" << joinList(record.bypassRoutes) << '\n';
        if (!out.flush()) return false;
    }
    // When the rename fails, the .tmp file stays behind and false is returned.
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

bool removeServiceRecord(const std::string &serviceName) {
    std::error_code ec;
    // False when there was no record or it could not be removed.
    return std::filesystem::remove(serviceRecordPath(serviceName), ec);
}

std::vector<std::string> installedServiceNames() {
    static const std::string suffix = ".service";
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(serviceRecordDirectory(), ec)) {
        const std::string file = entry.path().filename().string();
        // A name is required before ".service", and ".service.tmp" leftovers do not match; an
        // unreadable directory yields no names.
        if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(file.substr(0, file.size() - suffix.size()));
        }
    }
    return names;
}

bool networkInterfaceIsUp(const std::string &interfaceName) {
    // A name that cannot fit in ifr_name with its terminating zero is refused before any system
    // call.
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    // Any ioctl failure, such as an unknown interface, counts as down.
    const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP);
    ::close(fd);
    return up;
}

ServiceState serviceState(const std::string &serviceName) {
    const auto record = readServiceRecord(serviceName);
    if (!record) return ServiceState::NotInstalled;
    // A record with an empty interface name reads as Stopped.
    return networkInterfaceIsUp(record->interfaceName) ? ServiceState::Running : ServiceState::Stopped;
}

}  // namespace vantrel::host
