#pragma once
// The local user behind a loopback connection on Linux. TCP has no peer credentials, but the
// kernel lists every socket of the network namespace in /proc/net/tcp (and tcp6, where an
// IPv6 socket speaks to the IPv4 address), each with the user who made it: the client's
// row is the one whose local end is our peer and whose remote end is us. uid 0 is the
// administrator.

#include "service/protocol/caller_access.h"

#include <netinet/in.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::service {

// An endpoint as the kernel writes it in /proc/net/tcp ("0100007F:BE61") or, for the same
// IPv4 address as seen by an IPv6 socket, in /proc/net/tcp6.
std::string procNetEndpoint(const sockaddr_in &address, bool ipv6Table);

// The uid of the socket whose local end is `local` and remote end is `remote`, in the text
// of one table; rows of closed connections waiting out their time (which belong to no one)
// are passed over.
std::optional<unsigned long> socketOwnerInTable(std::string_view table, std::string_view local, std::string_view remote);

// The caller behind the accepted connection `socket`; none when no row names it.
std::optional<Caller> loopbackCaller(int socket);

}  // namespace vantrel::service
