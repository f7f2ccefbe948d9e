#pragma once
// The operator's side of the development service: inspection (accounts, mailbox, route
// events, support reports, orders, peers) and changes (order statuses, subscriptions,
// published updates, token revocation, delivery settings). It works on the data directory
// under the same lock as the running instances, so it is safe while they serve.

#include "cli_args.h"

#include <ostream>
#include <string>

namespace vantrel::devstack {

// Runs one operator command; answers the exit code (0 done, 1 refused, 2 usage).
int runOperatorCommand(const std::string &command, const CliArgs &args, std::ostream &out, std::ostream &err);
bool isOperatorCommand(const std::string &command);
void printOperatorUsage(std::ostream &out);

}  // namespace vantrel::devstack
