// vantrelctl: the client's command-line front end over the same code as the window. What each
// verb takes and prints is in help_texts.cpp (`vantrelctl help`), its JSON objects in
// json_shapes.cpp, the exit codes in exit_codes.h.

#include "app/backend/shared_file_removal.h"
#include "app/state/foreign_file_removal.h"
#include "platform/product_constants.h"
#include "platform/windows_env.h"
#include "runner/ctl/account_commands.h"
#include "runner/ctl/connection_commands.h"
#include "runner/ctl/report_command.h"
#include "runner/ctl/shell_commands.h"
#include "runner/ctl/tunnel_commands.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QMap>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace vantrel;
using namespace vantrel::ctl;
using Command = QCoro::Task<int> (*)(CtlArguments, Output &);

// Every verb of the help, and only those.
const QMap<QString, Command> kCommands{
    {u"register"_s, registerAccount},
    {u"signin"_s, signIn},
    {u"code-request"_s, requestCode},
    {u"code-verify"_s, verifyCode},
    {u"connect"_s, connectVpn},
    {u"disconnect"_s, disconnectVpn},
    {u"status"_s, status},
    {u"servers"_s, listServers},
    {u"provision"_s, provision},
    {u"mode"_s, mode},
    {u"protection"_s, protection},
    {u"dns"_s, dns},
    {u"report"_s, supportReport},
    {u"harden"_s, harden},
    {u"tunnel"_s, tunnel},
};

// Writes the text as UTF-8 and hands back the code, so each branch can end with `return
// printed(...)`.
int printed(FILE *stream, const QString &text, Exit exit) {
    std::fputs(text.toUtf8().constData(), stream);
    return exitCode(exit);
}

// The words bash completion offers after `vantrelctl` (the verbs) or after a verb (its
// options and the fixed words it takes).
int completionWords(const QStringList &words) {
    QStringList offered;
    // Null both when no words were given and when the first word names no verb.
    const VerbHelp *verb = words.isEmpty() ? nullptr : findVerbHelp(words.first());
    // After `help` the verbs are offered again, for `help VERB`; --help and --version are offered
    // only right after `vantrelctl`.
    if (words.isEmpty() || words.first() == u"help"_s) {
        offered << u"help"_s;
        for (const VerbHelp &each : verbHelps()) offered << each.name;
        if (words.isEmpty()) offered << u"--help"_s << u"--version"_s;
    } else if (verb) {
        for (const QString &word : verb->arguments.split(u'|')) {
            // Only lowercase alternatives without a bracket are fixed words: "full|social" offers
            // both, "up|down" both, "server|ADDRESS[,ADDRESS...]" only server. For an unknown verb
            // nothing is offered, yet a lone newline is still printed with exit 0.
            if (!word.isEmpty() && word == word.toLower() && !word.contains(u'[')) offered << word;
        }
        for (const OptionHelp &option : verbOptions(*verb)) offered << option.name;
    }
    return printed(stdout, offered.join(u'\n') + u'\n', Exit::Done);
}

int help(const QStringList &words) {
    // Checked before any other word, so `help --complete` is never read as a verb name.
    if (words.value(0) == u"--complete"_s) return completionWords(words.mid(1));
    if (words.isEmpty()) return printed(stdout, overviewHelp(), Exit::Done);
    const VerbHelp *verb = findVerbHelp(words.first());
    // The word count is checked before the verb, so "help mode dns" is a usage error even though
    // mode exists.
    if (words.size() > 1) return Output({}, false).usage(u"help takes one verb, not "_s + words.join(u' '));
    if (!verb) return Output({}, false).usage(u"unknown verb "_s + words.first());
    return printed(stdout, verbHelp(*verb), Exit::Done);
}

int run(QStringList arguments) {
    // With no arguments the overview goes to standard error and the exit code is 2.
    if (arguments.isEmpty()) return printed(stderr, overviewHelp(), Exit::Usage);
    const QString first = arguments.takeFirst();
    if (first == u"help"_s || first == u"--help"_s || first == u"-h"_s) return help(arguments);
    if (first == u"--version"_s) return printed(stdout, u"vantrelctl %1\n"_s.arg(QString::fromLatin1(product::kAppVersion)), Exit::Done);
    const VerbHelp *verb = findVerbHelp(first);
    // --json is looked for anywhere after the first word, so even the usage error of an unknown
    // verb can come out as JSON.
    const bool json = arguments.contains(u"--json"_s);
    if (!verb) {
        const QString what = first.startsWith(u'-') ? u"unknown option "_s : u"unknown verb "_s;
        return Output({}, json).usage(what + first);
    }
    const CtlArguments read = readArguments(*verb, arguments);
    // JSON is on only for a verb whose row allows it; harden's and tunnel's output stays plain
    // text.
    Output out(verb->name, json && verb->json);
    // The Output is built first so that the usage error is shaped for the verb; --help is checked
    // after the problem, so a bad option next to --help is still a usage error.
    if (read.problem) return out.usage(*read.problem);
    if (read.flag(u"--help"_s)) return printed(stdout, verbHelp(*verb), Exit::Done);
    // QCoro::waitFor runs the event loop until the command's task finishes and returns its exit
    // code.
    return QCoro::waitFor(kCommands.value(verb->name)(read, out));
}

}  // namespace

int main(int argc, char **argv) {
    // The application object is created first, then the environment defaults and the file remover
    // are installed before any command runs; mid(1) drops the program name.
    QCoreApplication app(argc, argv);
    applyWindowsEnvironmentDefaults();
    installForeignFileRemover(removeSharedFileThroughService);
    return run(app.arguments().mid(1));
}
