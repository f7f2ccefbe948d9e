#pragma once
// What the sign-in screen's tests stand on: the screen test bed, a scripted API server the
// client talks to, the screen's state with a completion callback that records the session,
// and a way to run a flow past its 700 ms wait on the manual clock.

#include "app/account/auth_page_state.h"
#include "app/api/api_settings.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/scripted_process_runner.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel::test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

struct AuthPageTestBed {
    AuthPageTestBed() {
        QObject::connect(state.toasts(), &ToastQueue::textChanged, [this] {
            if (!state.toasts()->text().isEmpty()) toasts << state.toasts()->text();
        });
        // The WireGuard probe finds nothing and no winget.
        runner.fallback = ProcessResult::notStarted(u"not found"_s);
    }

    // Moves the manual clock past every wait the flow makes until `done` holds.
    bool runUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
        qsizetype seen = 0;
        return QTest::qWaitFor(
            [&] {
                if (bed.clock->sleeps.size() > seen) {
                    seen = bed.clock->sleeps.size();
                    bed.clock->advance(bed.clock->sleeps.last());
                }
                return done();
            },
            timeoutMs);
    }
    // Starts `task` and runs it to its end.
    void run(QCoro::Task<> task) {
        bool finished = false;
        auto watch = [](QCoro::Task<> inner, bool *flag) -> QCoro::Task<> {
            co_await std::move(inner);
            *flag = true;
        };
        auto running = watch(std::move(task), &finished);
        EXPECT_TRUE(runUntil([&] { return finished; }));
    }

    // The screen's own lines of the authentication log, without the transport's.
    QStringList screenLog() const {
        static const QStringList kScreenPrefixes{u"challenge "_s,   u"legacy auth "_s,   u"disconnect before "_s, u"device id "_s,
                                                 u"auth config "_s, u"onAuthSuccess "_s, u"wireguard install "_s};
        QStringList lines;
        for (const QString &line : bed.authLog()) {
            for (const QString &prefix : kScreenPrefixes) {
                if (line.startsWith(prefix)) lines << line.section(u" stack="_s, 0, 0);
            }
        }
        return lines;
    }

    QCoro::Task<> onAuthenticated(Session session) {
        sessions << session;
        if (callbackFails) throw std::runtime_error("session store locked");
        co_return;
    }

    ScreenTestBed bed;
    ScriptedProcessRunner runner;
    ScriptedHttpServer server;
    // A plain-HTTP primary that fails for good would start the development relay: answers
    // here are definite, and the relay port is one nothing listens on.
    ApiTestScope api{ApiDeploymentSettings{server.baseUrl(), {}, {}, unusedLoopbackPort(), {}}};
    QList<Session> sessions;
    bool callbackFails = false;
    AuthPageState state{[this](Session session) { return onAuthenticated(std::move(session)); }, bed.environment()};
    QStringList toasts;
};

}  // namespace vantrel::test
