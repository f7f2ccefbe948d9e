#pragma once
// The HTTPS front ends of the development stack on cpp-httplib: the API instance
// ("serve") and the tunnel-only probe that answers /generate_204 ("probe").

#include "cli_args.h"

namespace vantrel::devstack {

// serve --data DIR --servers FILE --edge FILE --listen HOST:PORT --tls-cert FILE --tls-key FILE
//       --public-url URL [--name primary] [--log FILE] [--code-ttl SECONDS] [--client-version TEXT]
int runApiServer(const CliArgs &args);

// probe --listen HOST:PORT [--listen ...] --tls-cert FILE --tls-key FILE --allow-from CIDR [...] [--log FILE]
//       [--data DIR --servers FILE --edge FILE]   (the operator's server faults apply)
int runProbeServer(const CliArgs &args);

}  // namespace vantrel::devstack
