// vantrel-devapi: the reference implementation of the VPN service's API for the
// development stack, its tunnel-only probe endpoint, and the operator's commands.

#include "cli_args.h"
#include "http_server.h"
#include "operator_cli.h"

#include <csignal>
#include <iostream>

using namespace vantrel::devstack;

namespace {

// Lists the two server commands, then every operator command from the operator table.
void usage(std::ostream &out) {
    out << "usage:\n"
           "  vantrel-devapi serve --data DIR --servers FILE --edge FILE --listen HOST:PORT --public-url URL\n"
           "                       --tls-cert FILE --tls-key FILE [--name NAME] [--log FILE] [--code-ttl SECONDS]\n"
           "  vantrel-devapi probe --listen HOST:PORT [--listen ...] --allow-from CIDR [...] --tls-cert FILE --tls-key FILE\n"
           "                       [--log FILE] [--data DIR --servers FILE --edge FILE]\n";
    printOperatorUsage(out);
}

}  // namespace

int main(int argc, char **argv) {
    // Without a command, the usage goes to standard error with status 2; unknown commands and bad
    // arguments also exit with 2.
    if (argc < 2) {
        usage(std::cerr);
        return 2;
    }
    // A client that hangs up mid-answer must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string command = argv[1];
    try {
        // Parsing happens inside the try, so argument errors reach the same handlers as failures
        // of the commands themselves.
        const CliArgs args(std::vector<std::string>(argv + 2, argv + argc), {"required"});
        if (command == "serve") return runApiServer(args);
        if (command == "probe") return runProbeServer(args);
        if (isOperatorCommand(command)) return runOperatorCommand(command, args, std::cout, std::cerr);
        if (command != "help" && command != "--help") std::cerr << "unknown command " << command << "\n";
        // help and --help print the usage to standard output and succeed; any other unknown word
        // prints it to standard error and returns 2.
        usage(command == "help" || command == "--help" ? std::cout : std::cerr);
        return command == "help" || command == "--help" ? 0 : 2;
    } catch (const std::invalid_argument &error) {
        std::cerr << "vantrel-devapi: " << error.what() << "\n";
        return 2;
    } catch (const std::exception &error) {
        // Any other exception reports its message and exits with 1.
        std::cerr << "vantrel-devapi: " << error.what() << "\n";
        return 1;
    }
}
