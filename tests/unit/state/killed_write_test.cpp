// A process killed while it rewrites a stored file: every store must leave the previous
// content in place. The child process is ended by the kernel itself (SIGXFSZ, with a file
// size limit of 0) at its first attempt to put a byte into a file, which is the moment
// between emptying a file and writing it again.

#include "app/api/api_settings.h"
#include "app/servers/config_store.h"
#include "app/state/device_id_store.h"
#include "app/state/pending_billing_order_store.h"
#include "app/state/prefs_store.h"
#include "app/state/session_store.h"
#include "tests/support/await.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <functional>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

struct Rewrite {
    const char *name;
    QString file;
    std::function<QCoro::Task<>()> write;
};

Session newSession() {
    Session session;
    session.accessToken = u"new-token"_s;
    session.apiBaseUrl = u"https://10.77.0.1:8443"_s;
    return session;
}

QList<Rewrite> rewrites() {
    const QString state = u"C:\\ProgramData\\Corlix\\state\\"_s;
    return {
        {"session", u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state\\session.dat"_s, [] { return SessionStore().write(newSession()); }},
        {"managed configuration", ConfigStore::managedConfigPath, [] { return ConfigStore().writeManagedConfig(u"[Interface]\nnew\n"_s); }},
        {"base configuration", ConfigStore::baseConfigPath, [] { return ConfigStore().writeBaseConfig(u"[Interface]\nnew\n"_s); }},
        {"server configuration", ConfigStore::serverBaseConfigPath(u"nl-1"_s),
         [] { return ConfigStore().writeBaseConfigForServer(u"nl-1"_s, u"[Interface]\nnew\n"_s); }},
        {"preferences", state + u"prefs.json"_s,
         [] {
             return PrefsStore().patch(Json{{"themeMode", "dark"}});
         }},
        {"device identifier", state + u"device_id.txt"_s, []() -> QCoro::Task<> { co_await DeviceIdStore().rotate(); }},
        {"pending order", state + u"pending_billing_order.json"_s,
         [] {
             return PendingBillingOrderStore().write(Json{{"orderId", "new"}});
         }},
    };
}

// Runs `write` in a child process that the kernel kills at its first write into any file;
// answers how the child ended.
int killedWhileWriting(const std::function<QCoro::Task<>()> &write) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noFileGrowth{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &noFileGrowth);
        ::setrlimit(RLIMIT_CORE, &noFileGrowth);
        ::signal(SIGXFSZ, SIG_DFL);
        try {
            test::await(write());
        } catch (...) {}
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(KilledWrite, EveryStoreKeepsThePreviousContent) {
    for (const Rewrite &rewrite : rewrites()) {
        SCOPED_TRACE(rewrite.name);
        ApiTestScope api;
        test::TempDrive drive;
        test::ScriptedProcessRunner runner;
        runner.answer(u"powershell.exe"_s, ProcessResult::exited(0, u"c2VhbGVkIG5ldyBzZXNzaW9u\r\n"_s));
        const QByteArray previous = R"({"orderId":"previous","themeMode":"light","id":"dev_0123456789abcdef0123456789abcdef"})";
        drive.writeFile(rewrite.file, previous);

        const int status = killedWhileWriting(rewrite.write);

        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the child was not stopped inside a write: " << status;
        EXPECT_EQ(drive.readFile(rewrite.file), previous);
    }
}

}  // namespace
}  // namespace vantrel
