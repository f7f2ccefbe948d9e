/*
 * Reads the runner's arguments and builds the one link shared across the process.
 */
#include "app/shell/runner_link.h"

#include <QCoreApplication>
#include <QDir>

namespace vantrel {

using namespace Qt::StringLiterals;

bool RunnerLink::startedBySystemWith(const QStringList &runnerArguments) {
    for (const QString &argument : runnerArguments) {
        // This is a substring match, so an argument such as "--background=1" also counts.
        if (argument.contains(u"--background"_s)) return true;
    }
    return false;
}

std::shared_ptr<RunnerLink> RunnerLink::forThisProcess() {
    // Built on the first call and shared by every later caller. Without an application instance
    // the program path stays empty.
    static const std::shared_ptr<RunnerLink> link = [] {
        auto made = std::make_shared<RunnerLink>();
        if (QCoreApplication::instance()) made->program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        return made;
    }();
    return link;
}

}  // namespace vantrel
