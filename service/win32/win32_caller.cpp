/*
 * Finds the local user behind an accepted IPv4 loopback connection. loopbackCaller reads both ends
 * of the socket, owningProcess looks them up in the TCP table with owning process IDs, and
 * processUser opens that process's token to read its user SID and, through isAdministratorToken,
 * whether it counts as an administrator. Any failing step gives no caller.
 */
#include "service/win32/win32_caller.h"

#include "platform/host/win32_text.h"
#include "service/win32/win32_handle.h"

#include <windows.h>

#include <iphlpapi.h>

#include <vector>

namespace vantrel::service {
namespace {

// The process whose connection has `peer` as its own end and `self` as the other.
std::optional<DWORD> owningProcess(const sockaddr_in &peer, const sockaddr_in &self) {
    // Starts empty, so the first call passes a null buffer with size 0 and learns the needed size
    // from ERROR_INSUFFICIENT_BUFFER.
    std::vector<unsigned char> buffer;
    DWORD size = 0;
    // The table may grow between asking for its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD result =
            GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        // A NO_ERROR on the empty first pass is not a table yet, so only a success with a buffer
        // ends the loop.
        if (result == NO_ERROR && !buffer.empty()) break;
        if (result != ERROR_INSUFFICIENT_BUFFER && result != NO_ERROR) return std::nullopt;
        buffer.assign(size, 0);
    }
    // If the fourth attempt still found the table grown, the buffer was resized but never read;
    // being zero-filled, its entry count is 0 and no row matches.
    if (buffer.empty()) return std::nullopt;
    const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        // The client's socket has the client's end as its local address and ours as its remote
        // one, hence peer against local and self against remote.
        const MIB_TCPROW_OWNER_PID &row = table->table[i];
        // Ports are in network order in the low 16 bits.
        const bool match = row.dwLocalAddr == peer.sin_addr.s_addr && static_cast<u_short>(row.dwLocalPort) == peer.sin_port &&
                           row.dwRemoteAddr == self.sin_addr.s_addr && static_cast<u_short>(row.dwRemotePort) == self.sin_port;
        // Rows in TIME_WAIT and rows with process ID 0 are passed over; the first other matching
        // row gives the process.
        if (match && row.dwState != MIB_TCP_STATE_TIME_WAIT && row.dwOwningPid != 0) return row.dwOwningPid;
    }
    return std::nullopt;
}

// Local system counts at once; otherwise the token must show an enabled membership in the built-in
// administrators group.
bool isAdministratorToken(HANDLE token, PSID user) {
    if (IsWellKnownSid(user, WinLocalSystemSid)) return true;
    // Membership is asked of an impersonation copy; in a filtered (not elevated) token the
    // administrators group is present for denying only, and does not count.
    OwnedHandle impersonation;
    if (!DuplicateToken(token, SecurityIdentification, impersonation.out())) return false;
    // The administrators SID is built into a stack buffer of the largest SID size.
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    BOOL member = FALSE;
    // True only when the SID is built, the membership check succeeds and it reports membership.
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
           CheckTokenMembership(impersonation.get(), administrators, &member) && member;
}

std::optional<Caller> processUser(DWORD processId) {
    // Limited query access is enough to open the token; duplicate access is needed because
    // isAdministratorToken copies it.
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    OwnedHandle token;
    if (!process.valid() || !OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_DUPLICATE, token.out())) return std::nullopt;
    DWORD size = 0;
    // This sizing call fails by design and only sets `size`; a size of 0 means even that failed.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
    const PSID user = reinterpret_cast<const TOKEN_USER *>(buffer.data())->User.Sid;
    const std::string text = host::sidText(user);
    // A SID that cannot be turned into text is treated as no caller.
    if (text.empty()) return std::nullopt;
    return Caller{text, isAdministratorToken(token.get(), user)};
}

}  // namespace

std::optional<Caller> loopbackCaller(SOCKET socket) {
    sockaddr_in peer{}, self{};
    int peerSize = sizeof peer, selfSize = sizeof self;
    // Both ends must be IPv4; an IPv6 connection gives no caller.
    if (getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0 || peer.sin_family != AF_INET) return std::nullopt;
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&self), &selfSize) != 0 || self.sin_family != AF_INET) return std::nullopt;
    const auto processId = owningProcess(peer, self);
    if (!processId) return std::nullopt;
    return processUser(*processId);
}

}  // namespace vantrel::service
