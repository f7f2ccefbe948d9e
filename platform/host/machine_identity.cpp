/*
 * Derives Windows-style identifiers from the Linux host. machineId reads the first non-empty
 * machine-id file, falling back to the host name. machineSidPrefix hashes that id with libsodium's
 * SHA-256 into a "S-1-5-21" prefix, and userSid and uidOfSid map a uid to a RID and back under
 * that prefix. Every call rereads the id file rather than caching it.
 */
#include "platform/host/machine_identity.h"

#include <sodium.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace vantrel::host {
namespace {

constexpr unsigned kAdministratorRid = 500;
constexpr unsigned kFirstUserRid = 1000;

std::string trimmed(const std::string &text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string fileText(const char *path) {
    std::string text;
    if (std::FILE *file = std::fopen(path, "rb")) {
        char buffer[256];
        // Reads in 256-byte chunks until fread returns 0; a missing or unreadable file gives empty
        // text, which the caller skips.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

}  // namespace

std::string machineId() {
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = trimmed(fileText(path));
        if (!id.empty()) return id;
    }
    return hostName();
}

std::string hostName() {
    utsname names{};
    return ::uname(&names) == 0 ? std::string(names.nodename) : std::string();
}

std::string machineSidPrefix(const std::string &machineId) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char *>(machineId.data()), machineId.size());
    std::string prefix = "S-1-5-21";
    for (std::size_t part = 0; part < 3; ++part) {
        std::uint32_t value = 0;
        // Takes bytes 4*part to 4*part+3 of the digest, most significant first.
        for (std::size_t byte = 0; byte < 4; ++byte) value = (value << 8) | digest[part * 4 + byte];
        prefix += '-' + std::to_string(value);
    }
    return prefix;
}

std::string userSid(unsigned uid) {
    // Example: uid 0 gives RID 500, and uid 42 gives RID 1042.
    const unsigned rid = uid == 0 ? kAdministratorRid : kFirstUserRid + uid;
    return machineSidPrefix(machineId()) + '-' + std::to_string(rid);
}

std::string currentUserSid() {
    return userSid(::geteuid());
}

long uidOfSid(const std::string &sid) {
    const std::string prefix = machineSidPrefix(machineId()) + '-';
    // A SID with another machine's prefix, or any other text, gives -1.
    if (sid.compare(0, prefix.size(), prefix) != 0) return -1;
    long rid = 0;
    const char *end = sid.data() + sid.size();
    const auto [stop, error] = std::from_chars(sid.data() + prefix.size(), end, rid);
    // A non-numeric RID, or trailing text after it, gives -1.
    if (error != std::errc() || stop != end) return -1;
    if (rid == kAdministratorRid) return 0;
    // RIDs below 1000 other than 500 have no uid; 1042 maps back to 42.
    return rid >= static_cast<long>(kFirstUserRid) ? rid - kFirstUserRid : -1;
}

}  // namespace vantrel::host
