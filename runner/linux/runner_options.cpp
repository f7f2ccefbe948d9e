#include "runner/linux/runner_options.h"

namespace vantrel::runner {

using namespace Qt::StringLiterals;

RunnerOptions runnerOptionsFrom(const QStringList &arguments) {
    // The command line as one text, the way Windows hands it over.
    const QString commandLine = arguments.join(u' ');
    const bool hidden = commandLine.contains(u"--background"_s) || commandLine.contains(u"--tray"_s);
    return RunnerOptions{hidden, arguments};
}

}  // namespace vantrel::runner
