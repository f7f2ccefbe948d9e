#pragma once
// A verb's command line, read against the options its help lists: the words that are not
// options, the options' values and the flags. Anything the help does not list is a usage
// problem, found before the verb runs.

#include "runner/ctl/help_texts.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::ctl {

struct CtlArguments {
    QStringList positionals;
    QMap<QString, QString> values;   // "--server" -> "nl-ams-1"
    QStringList flags;               // "--json", "--watch"
    std::optional<QString> problem;  // why the line is wrong, for a usage error

    std::optional<QString> value(const QString &name) const;
    bool flag(const QString &name) const { return flags.contains(name); }
};

CtlArguments readArguments(const VerbHelp &verb, const QStringList &arguments);

}  // namespace vantrel::ctl
