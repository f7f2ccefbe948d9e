#include "app/core/app_main.h"

#include "app/core/error_hooks.h"
#include "app/core/startup.h"
#include "app/foundation/operation.h"

namespace vantrel {

using namespace Qt::StringLiterals;

QCoro::Task<bool> runAppMain(QQmlEngine &engine, std::function<void()> startInterface) {
    try {
        // The hooks come first: the screens are built from here on, while the hardening runs.
        std::function<void()> startScreens = [&engine, startInterface] {
            installUiErrorHook(engine);
            installEngineErrorHook();
            if (startInterface) startInterface();
        };
        const bool ready = co_await runStartupPreparation(startScreens);
        co_return ready;
    } catch (...) {
        printErrorReport(ErrorSource::GuardedScope, errorText(std::current_exception()));
    }
    co_return false;
}

}  // namespace vantrel
