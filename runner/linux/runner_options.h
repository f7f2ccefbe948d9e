#pragma once
// What corlix takes from its command line: whether it starts hidden ("--background" or
// "--tray" anywhere in it, found by plain substring search, so "--trayicon" counts too) and
// the entry arguments handed to the app (every argument after the program name).

#include <QStringList>

namespace vantrel::runner {

struct RunnerOptions {
    bool startHidden = false;
    QStringList entryArguments;
};

// `arguments` without the program name.
RunnerOptions runnerOptionsFrom(const QStringList &arguments);

}  // namespace vantrel::runner
