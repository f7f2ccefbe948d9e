// How long one JSON request takes with two API bases on loopback: primary up, primary down
// (connection refused), primary hanging (accepts, never answers), and a signed-in request
// that goes straight to its session's base. Prints the median of several runs.
//
//   build/bin/api_request_bench [runs]

#include "app/api/api_settings.h"
#include "app/api/api_transport.h"
#include "app/state/session_store.h"
#include "tests/support/await.h"
#include "tests/support/scripted_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

using namespace vantrel;
using test::ScriptedAnswer;
using test::ScriptedHttpServer;

namespace {

// Milliseconds over one scenario's runs.
struct Figures {
    double median;
    double min;
    double max;
};

// Each run resets the transport state, so none inherits what an earlier run learned. prepare runs
// before the timer starts, so its cost is not measured. A failed request is reported, but its time
// still counts.
Figures measure(int runs, const std::function<void()> &prepare, const JsonRequestOptions &options) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        CorlixApi::Transport::_resetTransportState();
        prepare();
        QElapsedTimer timer;
        timer.start();
        const ApiResult<Json> result = test::await(CorlixApi::Transport::_jsonRequest(u"GET"_s, u"/api/v1/bench"_s, options));
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (!result.ok) std::fprintf(stderr, "request failed: %s\n", qPrintable(result.error.value_or(QString())));
    }
    std::sort(times.begin(), times.end());
    // times is never empty, since runs is at least 1. With 15 runs the median is index 7, the 8th
    // sorted value; with an even count it is the upper of the two middle values.
    return {times[times.size() / 2], times.front(), times.back()};
}

void healthy(ScriptedHttpServer &server) {
    // Answers both the health path and the benched path, so a base scripted this way can win the
    // health race and then serve the request.
    server.answer("/healthz", ScriptedAnswer::json(200, "ok")).answer("/api/v1/bench", ScriptedAnswer::json(200, R"({"ok":true})"));
}

void print(const char *name, const Figures &figures) {
    std::printf("%-46s median %8.2f ms   min %8.2f ms   max %8.2f ms\n", name, figures.median, figures.min, figures.max);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // A non-numeric, zero or negative argument gives 1 run, since atoi yields 0 or less for it.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir drive;  // the authentication log goes here
    qputenv("VANTREL_DRIVE_C", drive.path().toLocal8Bit());
    for (const char *proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"}) qunsetenv(proxy);

    ScriptedHttpServer primary;
    ScriptedHttpServer fallback;
    ScriptedHttpServer hanging;
    healthy(primary);
    healthy(fallback);
    // Every path on this server hangs after the connection is accepted.
    hanging.fallback = ScriptedAnswer::hang();
    // A port nothing listens on, so connections to this base are refused.
    const QString refused = u"http://127.0.0.1:%1"_s.arg(test::unusedLoopbackPort());
    const auto bases = [](const QString &first, const QString &second) {
        return ApiDeploymentSettings{first, second, {}, test::unusedLoopbackPort(), {}};
    };

    std::printf("%d runs each, two bases on 127.0.0.1\n", runs);
    {
        // The deployment settings hold only within this block; each scenario has its own.
        ApiTestScope settings(bases(primary.baseUrl(), fallback.baseUrl()));
        print("primary up (health race, then request)", measure(runs, [] {}, {}));
        JsonRequestOptions signedIn;
        signedIn.bearerToken = u"bench-token"_s;
        // Runs after each reset, so every signed-in run starts with a remembered session whose
        // base is the primary.
        const auto remember = [&primary] {
            Session session;
            session.accessToken = u"bench-token"_s;
            session.apiBaseUrl = primary.baseUrl();
            CorlixApi::rememberSession(session);
        };
        print("primary up, signed in (no race)", measure(runs, remember, signedIn));
    }
    {
        ApiTestScope settings(bases(refused, fallback.baseUrl()));
        print("primary down: refused (race, then fallback)", measure(runs, [] {}, {}));
    }
    {
        ApiTestScope settings(bases(hanging.baseUrl(), fallback.baseUrl()));
        print("primary down: hangs (race, then fallback)", measure(runs, [] {}, {}));
    }
    {
        // No base answers /healthz in time, so the race gives up and the bases are tried in order.
        ScriptedHttpServer slowHealth;
        slowHealth.answer("/healthz", ScriptedAnswer::hang()).answer("/api/v1/bench", ScriptedAnswer::json(200, "{}"));
        ApiTestScope settings(bases(refused, slowHealth.baseUrl()));
        print("primary refused, race without winner", measure(runs, [] {}, {}));
    }
    return 0;
}
