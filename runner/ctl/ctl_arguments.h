#pragma once
// What every vantrelctl command reads from its arguments and how it reports a failure.

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace vantrel::ctl {

using namespace Qt::StringLiterals;

// The value after `--name`, if given.
inline std::optional<QString> option(const QStringList &arguments, const QString &name) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(at + 1);
}

inline const QString kNotSignedIn = u"not signed in: run vantrelctl signin first"_s;

// The message on standard error; the command's exit code.
inline int failed(const QString &message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 1;
}

}  // namespace vantrel::ctl
