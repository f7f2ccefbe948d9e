/*
 * Finds the uid of the local process on the other end of an accepted IPv4 loopback connection by
 * reading the kernel's TCP tables as text. loopbackCaller takes both ends of the socket and
 * formats each the way the tables print endpoints. socketOwnerInTable then looks for the row whose
 * local and remote ends are ours swapped. The IPv4 table is tried first, then the IPv6 table with
 * the IPv4-mapped form.
 */
#include "service/linux/linux_caller.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace vantrel::service {
namespace {

// The kernel prints the state in hexadecimal, and 06 is TIME_WAIT.
constexpr std::string_view kTimeWait = "06";
// Columns of a row: "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode".
constexpr std::size_t kLocalColumn = 1, kRemoteColumn = 2, kStateColumn = 3, kUidColumn = 7;

std::vector<std::string_view> columnsOf(std::string_view line) {
    std::vector<std::string_view> columns;
    std::size_t at = 0;
    // Splits on runs of spaces, so padding gives no empty columns. "  0: 0100007F:1F90" yields
    // "0:" and "0100007F:1F90".
    while (at < line.size()) {
        const auto start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        const auto end = std::min(line.find(' ', start), line.size());
        columns.push_back(line.substr(start, end - start));
        at = end;
    }
    return columns;
}

// The 32-bit words of an address as the kernel prints them: each word's bytes read as a
// number of this machine's byte order, in capital hexadecimal.
std::string words(const unsigned char *bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes + i, 4);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", word);
        text += hex;
    }
    return text;
}

std::string fileText(const char *path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string procNetEndpoint(const sockaddr_in &address, bool ipv6Table) {
    std::array<unsigned char, 16> bytes{};
    std::size_t size = 4;
    if (ipv6Table) {
        bytes[10] = bytes[11] = 0xff;  // ::ffff:a.b.c.d
        std::memcpy(bytes.data() + 12, &address.sin_addr, 4);
        size = 16;
    } else {
        std::memcpy(bytes.data(), &address.sin_addr, 4);
    }
    char port[6];
    // The port is taken in host order and printed as four hexadecimal digits, so 48737 becomes
    // "BE61".
    std::snprintf(port, sizeof port, "%04X", static_cast<unsigned>(ntohs(address.sin_port)));
    return words(bytes.data(), size) + ":" + port;
}

std::optional<unsigned long> socketOwnerInTable(std::string_view table, std::string_view local, std::string_view remote) {
    std::size_t start = 0;
    while (start < table.size()) {
        const auto end = std::min(table.find('\n', start), table.size());
        const auto columns = columnsOf(table.substr(start, end - start));
        // On the last line, end equals the size, so start passes the end and the loop stops. A
        // trailing newline adds no extra row.
        start = end + 1;
        // Rows too short to hold a uid, such as blank lines, are skipped. The header row never
        // matches an endpoint.
        if (columns.size() <= kUidColumn || columns[kLocalColumn] != local || columns[kRemoteColumn] != remote) continue;
        if (columns[kStateColumn] == kTimeWait) continue;
        const std::string uid(columns[kUidColumn]);
        char *rest = nullptr;
        const unsigned long value = std::strtoul(uid.c_str(), &rest, 10);
        // Only a complete decimal number counts. A uid that does not parse is passed over and the
        // scan goes on.
        if (rest && *rest == '\0' && !uid.empty()) return value;
    }
    return std::nullopt;
}

std::optional<Caller> loopbackCaller(int socket) {
    sockaddr_in peer{}, self{};
    socklen_t peerSize = sizeof peer, selfSize = sizeof self;
    if (::getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0 || peer.sin_family != AF_INET) return std::nullopt;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&self), &selfSize) != 0 || self.sin_family != AF_INET) return std::nullopt;
    // An unreadable table gives empty text and no match, so the search moves on to the next table.
    for (const auto &[path, ipv6] : {std::pair{"/proc/net/tcp", false}, std::pair{"/proc/net/tcp6", true}}) {
        const auto uid = socketOwnerInTable(fileText(path), procNetEndpoint(peer, ipv6), procNetEndpoint(self, ipv6));
        // The uid in decimal names the caller, and uid 0 marks the administrator.
        if (uid) return Caller{std::to_string(*uid), *uid == 0};
    }
    return std::nullopt;
}

}  // namespace vantrel::service
