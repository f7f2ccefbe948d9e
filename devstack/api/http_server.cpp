#include "http_server.h"

#include "code_mailbox.h"
#include "config_issuer.h"
#include "dev_api.h"
#include "platform/product_constants.h"
#include "updates.h"

#include <httplib.h>
#include <signal.h>

#include <memory>
#include <thread>

namespace vantrel::devstack {
namespace {

constexpr size_t kMaxBody = 2 << 20;
constexpr const char *kClientVersion = product::kAppVersion;

struct Listen {
    std::string host;
    int port = 0;
};

Listen parseListen(const std::string &text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) throw std::invalid_argument("--listen wants HOST:PORT, got " + text);
    Listen listen{text.substr(0, colon), std::atoi(text.c_str() + colon + 1)};
    if (listen.port <= 0 || listen.port > 65535) throw std::invalid_argument("bad port in " + text);
    return listen;
}

// SIGTERM and SIGINT stop every server; a dedicated thread is the only one that sees them.
void stopOnSignal(const std::vector<httplib::Server *> &servers) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, servers] {
        int received = 0;
        sigwait(&signals, &received);
        for (auto *server : servers) server->stop();
    }).detach();
}

std::unique_ptr<httplib::SSLServer> tlsServer(const CliArgs &args) {
    auto server = std::make_unique<httplib::SSLServer>(args.required("tls-cert").c_str(), args.required("tls-key").c_str());
    if (!server->is_valid()) throw std::runtime_error("cannot load TLS certificate or key");
    server->set_payload_max_length(kMaxBody);
    return server;
}

bool bindTo(httplib::Server &server, const std::string &address, DevLog &log) {
    const Listen listen = parseListen(address);
    if (server.bind_to_port(listen.host, listen.port)) {
        log.line("listening on https://" + address);
        return true;
    }
    log.line("cannot listen on " + address);
    return false;
}

ApiRequest apiRequestOf(const httplib::Request &request) {
    ApiRequest api;
    api.method = request.method;
    api.path = request.path;
    for (const auto &[key, value] : request.params) api.query.emplace(key, value);
    api.authorization = request.get_header_value("Authorization");
    api.body = request.body;
    return api;
}

void logRequests(httplib::Server &server, DevLog &log) {
    // Method, path and status only: queries, headers and bodies may carry codes and tokens.
    server.set_logger([&log](const httplib::Request &request, const httplib::Response &response) {
        log.line("request " + request.method + " " + request.path + " status=" + std::to_string(response.status) +
                 " remote=" + request.remote_addr);
    });
}

}  // namespace

bool addressInNetworks(const std::string &address, const std::vector<std::string> &networks) {
    const auto ip = parseIpv4(address);
    if (!ip) return false;
    for (const auto &network : networks) {
        const auto slash = network.find('/');
        const auto base = parseIpv4(network.substr(0, slash));
        const int prefix = slash == std::string::npos ? 32 : std::atoi(network.c_str() + slash + 1);
        if (!base || prefix < 0 || prefix > 32) continue;
        const uint32_t mask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
        if ((*ip & mask) == (*base & mask)) return true;
    }
    return false;
}

int runApiServer(const CliArgs &args) {
    const std::string dataDirectory = args.required("data");
    const std::string instance = args.valueOr("name", "primary");
    DevLog log(args.valueOr("log", ""), instance);
    const StackLayout layout = loadStackLayout(args.required("servers"), args.required("edge"));
    WgEdgeControl edge;
    FileMailbox mailbox(dataDirectory + "/mailbox.txt", log);
    ServiceContext context;
    context.codes = &mailbox;
    context.edge = &edge;
    context.layout = &layout;
    context.log = &log;
    context.dataDirectory = dataDirectory;
    context.publicBaseUrl = args.required("public-url");
    context.instance = instance;
    context.codeLifetime = std::chrono::seconds(std::stoi(args.valueOr("code-ttl", "600")));

    StateStore store(dataDirectory);
    store.transact([&](Json &state) { ensureDefaultUpdates(state, context, args.valueOr("client-version", kClientVersion)); });
    // The edge may have been recreated since the peers were issued.
    store.transact([&](Json &state) {
        for (const auto &failure : ConfigIssuer(state, context).restorePeers()) log.line("peer restore: " + failure);
    });
    DevApi api(store, context);

    auto server = tlsServer(args);
    const auto handler = [&](const httplib::Request &request, httplib::Response &response) {
        Reply reply;
        try {
            reply = api.handle(apiRequestOf(request));
        } catch (const std::exception &error) {
            log.line(std::string("request failed: ") + error.what());
            reply = errorReply(500, "internal error");
        }
        response.status = reply.status;
        response.set_content(reply.rawBody ? *reply.rawBody : reply.body.dump(), reply.contentType.c_str());
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    logRequests(*server, log);
    if (!bindTo(*server, args.required("listen"), log)) return 1;
    stopOnSignal({server.get()});
    server->listen_after_bind();
    log.line("stopped");
    return 0;
}

int runProbeServer(const CliArgs &args) {
    DevLog log(args.valueOr("log", ""), "probe");
    const std::vector<std::string> allowed = args.all("allow-from");
    if (allowed.empty()) throw std::invalid_argument("probe needs at least one --allow-from network");
    std::vector<std::unique_ptr<httplib::SSLServer>> servers;
    for (const auto &address : args.all("listen")) {
        auto server = tlsServer(args);
        // Only tunnel addresses get the empty answer: the probe proves the tunnel carries traffic.
        server->Get("/generate_204", [allowed](const httplib::Request &request, httplib::Response &response) {
            response.status = addressInNetworks(request.remote_addr, allowed) ? 204 : 403;
        });
        logRequests(*server, log);
        if (!bindTo(*server, address, log)) return 1;
        servers.push_back(std::move(server));
    }
    if (servers.empty()) throw std::invalid_argument("probe needs --listen HOST:PORT");
    std::vector<httplib::Server *> raw;
    for (auto &server : servers) raw.push_back(server.get());
    stopOnSignal(raw);
    std::vector<std::thread> threads;
    for (auto *server : raw) threads.emplace_back([server] { server->listen_after_bind(); });
    for (auto &thread : threads) thread.join();
    log.line("stopped");
    return 0;
}

}  // namespace vantrel::devstack
