#pragma once
// Who this machine and its users are, as the stand-ins for the Windows tools report it: the
// machine id, and per-user security identifiers derived from it. Protected files are keyed by
// both, so neither may change for a given machine. Plain C++ so the stand-ins that must start
// quickly share it with the ones built on Qt.

#include <string>

namespace vantrel::host {

// /etc/machine-id (the host name when there is none): what makes this machine this machine.
std::string machineId();

// The host name as the kernel reports it.
std::string hostName();

// "S-1-5-21-<a>-<b>-<c>": the three numbers are the first twelve bytes of the SHA-256 of
// `machineId`, big-endian.
std::string machineSidPrefix(const std::string &machineId);

// Stable identifier for a local user: the machine's prefix and a RID, 500 for root (the
// built-in administrator) and 1000 + uid for everyone else.
std::string userSid(unsigned uid);
std::string currentUserSid();

// uid behind a SID made by userSid on this machine, or -1.
long uidOfSid(const std::string &sid);

}  // namespace vantrel::host
