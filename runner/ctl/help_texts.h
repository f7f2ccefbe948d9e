#pragma once
// Everything vantrelctl says about itself: its verbs in the groups of the overview, each
// with a synopsis, its options, what it prints and the exit codes it uses. The command line
// is checked against the same rows (an option a verb does not list is a usage error), and
// bash completion reads them through `vantrelctl help --complete`.

#include "runner/ctl/exit_codes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel::ctl {

struct OptionHelp {
    QString name;   // "--server"
    QString value;  // "ID", empty for a flag
    QString text;
};

struct VerbHelp {
    QString name;
    QString group;
    QString arguments;  // after the verb and before the options: "full|social"
    QString summary;
    QList<OptionHelp> options;  // --help is every verb's, --json is added where `json`
    QString prints;
    QList<Exit> exits;  // besides 0 and 2, which every verb has
    bool json = false;
};

// In the order of the overview.
const QList<VerbHelp> &verbHelps();
const VerbHelp *findVerbHelp(const QString &name);
// The verb's options, --json and --help included.
QList<OptionHelp> verbOptions(const VerbHelp &verb);

// The overview: the program, its groups of verbs one line each, the global options.
QString overviewHelp();
// One verb: synopsis, options, what it prints, exit codes.
QString verbHelp(const VerbHelp &verb);

}  // namespace vantrel::ctl
