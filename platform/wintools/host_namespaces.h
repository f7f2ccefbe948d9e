#pragma once
// Which of the machine's namespaces the caller runs in. The stand-ins change a network
// namespace's firewall, or what /etc/resolv.conf shows in a mount namespace, only when that
// namespace is not the machine's own (PID 1's, or kthreadd's where PID 1 keeps others out);
// when it cannot be told, it counts as the machine's own.

namespace vantrel::wintools {

bool inMachineNetworkNamespace();
bool inMachineMountNamespace();

}  // namespace vantrel::wintools
