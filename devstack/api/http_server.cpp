#include "http_server.h"

#include "code_mailbox.h"
#include "config_issuer.h"
#include "dev_api.h"
#include "platform/product_constants.h"
#include "server_faults.h"
#include "state_store.h"
#include "updates.h"

#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

namespace vantrel::devstack {
namespace {

// The most a request body may hold once decoded (chunked framing and content encoding
// undone); the library's own limit only sees a declared Content-Length.
constexpr size_t kMaxBody = 2 << 20;
constexpr const char *kClientVersion = product::kAppVersion;
// Every connection holds a worker while it lives, so idle and slow ones are let go soon.
constexpr size_t kWorkers = 32;
constexpr time_t kIdleSeconds = 2;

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
    // Small writes of an answer go out at once instead of waiting for the peer's delayed
    // acknowledgement (about 40 ms a request).
    server->set_tcp_nodelay(true);
    server->set_read_timeout(kIdleSeconds);
    server->set_keep_alive_timeout(kIdleSeconds);
    server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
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

ApiRequest apiRequestOf(const httplib::Request &request, std::string body) {
    ApiRequest api;
    api.method = request.method;
    api.path = request.path;
    for (const auto &[key, value] : request.params) api.query.emplace(key, value);
    api.authorization = request.get_header_value("Authorization");
    api.body = std::move(body);
    api.remoteAddress = request.remote_addr;
    return api;
}

// The decoded body as it arrives, or the answer that refuses it: 413 past kMaxBody (the
// library's check of a declared Content-Length included), 400 when it cannot be read.
std::variant<std::string, Reply> readBody(const httplib::ContentReader &reader, const httplib::Response &response) {
    std::string body;
    bool tooLarge = false;
    const bool read = reader([&](const char *data, size_t length) {
        tooLarge = body.size() + length > kMaxBody;
        if (!tooLarge) body.append(data, length);
        return !tooLarge;
    });
    if (tooLarge || response.status == 413) return errorReply(413, "request body too large");
    if (!read) return errorReply(400, "request body unreadable");
    return body;
}

// A raw body in the reply's pieces, each after the other's pause; the worker that serves the
// connection waits, so a paced body holds one worker until it is sent.
void sendPaced(httplib::Response &response, std::string body, const std::string &contentType, BodyPacing pacing) {
    const auto shared = std::make_shared<const std::string>(std::move(body));
    const size_t pieces = static_cast<size_t>(std::max(1, pacing.pieces));
    const size_t piece = std::max<size_t>(1, (shared->size() + pieces - 1) / pieces);
    response.set_content_provider(shared->size(), contentType, [shared, piece, pacing](size_t offset, size_t, httplib::DataSink &sink) {
        if (offset > 0) std::this_thread::sleep_for(pacing.pause);
        return sink.write(shared->data() + offset, std::min(piece, shared->size() - offset));
    });
}

void send(httplib::Response &response, const Reply &reply) {
    response.status = reply.status;
    if (reply.retryAfterSeconds) response.set_header("Retry-After", std::to_string(*reply.retryAfterSeconds));
    if (reply.rawBody && reply.pacing) return sendPaced(response, *reply.rawBody, reply.contentType, *reply.pacing);
    response.set_content(reply.rawBody ? *reply.rawBody : reply.body.dump(), reply.contentType.c_str());
}

void logRequests(httplib::Server &server, DevLog &log) {
    // Method, path and status only: queries, headers and bodies may carry codes and tokens.
    server.set_logger([&log](const httplib::Request &request, const httplib::Response &response) {
        log.line("request " + request.method + " " + request.path + " status=" + std::to_string(response.status) +
                 " remote=" + request.remote_addr);
    });
}

}  // namespace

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
    const auto answer = [&](const httplib::Request &request, std::string body) {
        try {
            return api.handle(apiRequestOf(request, std::move(body)));
        } catch (const std::exception &error) {
            log.line(std::string("request failed: ") + error.what());
            return errorReply(500, "internal error");
        }
    };
    server->Get(".*", [&](const httplib::Request &request, httplib::Response &response) { send(response, answer(request, {})); });
    server->Post(".*", [&](const httplib::Request &request, httplib::Response &response, const httplib::ContentReader &reader) {
        auto body = readBody(reader, response);
        if (const auto *refusal = std::get_if<Reply>(&body)) {
            // The rest of the body is never read: the connection cannot carry another request.
            response.set_header("Connection", "close");
            return send(response, *refusal);
        }
        send(response, answer(request, std::move(std::get<std::string>(body))));
    });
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
    // With the stack's data the probe also honours the operator's server faults.
    const auto dataDirectory = args.value("data");
    const StackLayout layout = dataDirectory ? loadStackLayout(args.required("servers"), args.required("edge")) : StackLayout{};
    std::optional<StateStore> store;
    if (dataDirectory) store.emplace(*dataDirectory);
    const auto currentState = [&store] {
        Json copy = Json::object();
        if (store) store->transact([&](Json &state) { copy = state; });
        return copy;
    };
    std::vector<std::unique_ptr<httplib::SSLServer>> servers;
    for (const auto &address : args.all("listen")) {
        auto server = tlsServer(args);
        // Only tunnel addresses get the empty answer: the probe proves the tunnel carries traffic.
        server->Get("/generate_204", [&](const httplib::Request &request, httplib::Response &response) {
            response.status = probeStatus(request.remote_addr, allowed, layout, currentState());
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
