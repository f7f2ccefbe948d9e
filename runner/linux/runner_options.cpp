#include "runner/linux/runner_options.h"

namespace vantrel::runner {

RunnerOptions runnerOptionsFrom(const QStringList &arguments) {
    // The command line as one text, the way Windows hands it over.
    const QString commandLine = arguments.join(QLatin1Char(' '));
    const bool hidden = commandLine.contains(QLatin1String("--background")) || commandLine.contains(QLatin1String("--tray"));
    return RunnerOptions{hidden, arguments};
}

}  // namespace vantrel::runner
