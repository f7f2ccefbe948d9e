/*
 * Walks a verb's words once against the options its help lists. A word is either a positional, a
 * flag (an option whose help has no value placeholder) or a valued option that takes the next
 * word. Reading stops at the first unknown option or missing value, with problem set.
 */
#include "runner/ctl/ctl_arguments.h"

#include <algorithm>

namespace vantrel::ctl {

using namespace Qt::StringLiterals;

// Returns nullopt only when the option was absent. An option given an empty string returns that
// empty string.
std::optional<QString> CtlArguments::value(const QString &name) const {
    const auto found = values.constFind(name);
    if (found == values.cend()) return std::nullopt;
    return *found;
}

CtlArguments readArguments(const VerbHelp &verb, const QStringList &arguments) {
    const QList<OptionHelp> options = verbOptions(verb);
    CtlArguments read;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString &word = arguments.at(at);
        // A lone "-" is a word; "-x" and "--x" are options.
        if (word.size() < 2 || !word.startsWith(u'-')) {
            read.positionals.append(word);
            continue;
        }
        // Matching is exact, so "--server=x" or "--SERVER" counts as an unknown option.
        const auto known = std::find_if(options.cbegin(), options.cend(), [&](const OptionHelp &option) { return option.name == word; });
        if (known == options.cend()) {
            read.problem = u"unknown option %1 for %2"_s.arg(word, verb.name);
            return read;
        }
        if (known->value.isEmpty()) {
            read.flags.append(word);
        } else if (at + 1 < arguments.size()) {
            // The next word is taken whatever it looks like, so "--server --json" stores "--json"
            // as the server. When an option is repeated, the later value replaces the earlier one.
            read.values.insert(word, arguments.at(++at));
        } else {
            read.problem = u"option %1 needs a value %2"_s.arg(word, known->value);
            return read;
        }
    }
    // Positionals are refused only when the help lists no arguments for the verb. Their number is
    // not otherwise checked.
    if (verb.arguments.isEmpty() && !read.positionals.isEmpty()) {
        read.problem = u"%1 takes no argument %2"_s.arg(verb.name, read.positionals.first());
    }
    return read;
}

}  // namespace vantrel::ctl
