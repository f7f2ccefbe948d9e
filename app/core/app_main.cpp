#include "app/core/app_main.h"

#include "app/core/client_log.h"
#include "app/core/error_hooks.h"
#include "app/core/startup.h"

namespace vantrel {

using namespace Qt::StringLiterals;

QCoro::Task<bool> runAppMain(QQmlEngine &engine, std::function<void()> startInterface) {
    try {
        co_await appendCorlixClientLog(u"main start build="_s + QLatin1String(kCorlixBuildTag));
        const bool ready = co_await ensureWindowsStartupReady();
        co_await appendCorlixClientLog(u"main startupReady="_s + (ready ? u"true"_s : u"false"_s));
        if (ready) {
            installUiErrorHook(engine);
            installEngineErrorHook();
            if (startInterface) startInterface();
        }
        co_return ready;
    } catch (const std::exception &error) {
        printErrorReport(ErrorSource::GuardedScope, QString::fromUtf8(error.what()));
    } catch (...) {
        printErrorReport(ErrorSource::GuardedScope, u"unknown error"_s);
    }
    co_return false;
}

}  // namespace vantrel
