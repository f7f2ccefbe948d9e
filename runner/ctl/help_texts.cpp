/*
 * Holds the table of verbs and builds every help text from it. overviewHelp walks kGroups in order
 * and lists each group's verbs in table order; verbHelp assembles one verb's synopsis, options,
 * what it prints and its exit codes. verbOptions adds --json (only where the row's json flag is
 * set) and --help to the verb's own options, and the synopsis, the option list, the completion
 * words and argument checking all read that one list. Exit lines come from kExitRows, so the
 * meanings match the table in exit_codes.h.
 */
#include "runner/ctl/help_texts.h"

#include <algorithm>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

// Group names are compared as strings with VerbHelp::group, so a verb whose group is not one of
// these never appears in the overview.
const QString kAccount = u"Account"_s;
const QString kConnection = u"Connection"_s;
const QString kServers = u"Servers and modes"_s;
const QString kDiagnostics = u"Diagnostics"_s;
const QString kLowLevel = u"Low-level"_s;
// The order in which the overview prints its groups.
const QStringList kGroups{kAccount, kConnection, kServers, kDiagnostics, kLowLevel};

// Shared option rows; kHelp's name is also what synopsis leaves out of the bracketed options.
const OptionHelp kEmail{u"--email"_s, u"ADDRESS"_s, u"the account's e-mail address"_s};
const OptionHelp kJson{u"--json"_s, {}, u"print one JSON object on standard output (see the README)"_s};
const OptionHelp kHelp{u"--help"_s, {}, u"show this help"_s};

// Table order is the overview's order within each group, and findVerbHelp returns the first row
// with a matching name. The last field is `json`: harden and tunnel have it false, so --json is
// not among their options. Each exits list leaves out 0 and 2, which verbHelp adds; status lists
// none, so its help shows only those two.
const QList<VerbHelp> kVerbs{
    {u"register"_s,
     kAccount,
     {},
     u"create an account and keep its session (password on standard input)"_s,
     {kEmail},
     u"\"signed in as ADDRESS through URL\""_s,
     {Exit::Failed},
     true},
    {u"signin"_s,
     kAccount,
     {},
     u"sign in with a password (on standard input) and keep the session"_s,
     {kEmail},
     u"\"signed in as ADDRESS through URL\""_s,
     {Exit::Failed},
     true},
    {u"code-request"_s,
     kAccount,
     {},
     u"send a one-time sign-in code to the e-mail address"_s,
     {kEmail},
     u"the sign-in screen's line telling where the code went"_s,
     {Exit::Failed},
     true},
    {u"code-verify"_s,
     kAccount,
     {},
     u"sign in with the code (on standard input) and keep the session"_s,
     {kEmail},
     u"\"signed in as ADDRESS through URL\""_s,
     {Exit::Failed},
     true},

    {u"connect"_s,
     kConnection,
     {},
     u"connect as the VPN button does, falling back to other servers"_s,
     {{u"--server"_s, u"ID"_s, u"connect through this server and keep it as the choice; moves a running tunnel"_s},
      {u"--keep"_s, {}, u"then watch the tunnel's health as the window does and mend it, until interrupted (the tunnel stays)"_s}},
     u"the window's messages; the steps on standard error. Exit 0 only when the tunnel is up"_s,
     {Exit::Failed, Exit::NotSignedIn, Exit::WireGuardMissing, Exit::ServiceUnreachable},
     true},
    {u"disconnect"_s,
     kConnection,
     {},
     u"take the tunnel down as the VPN button does"_s,
     {},
     u"the window's messages; the steps on standard error. Exit 0 only when the tunnel is down"_s,
     {Exit::Failed, Exit::NotSignedIn, Exit::ServiceUnreachable},
     true},
    {u"status"_s,
     kConnection,
     {},
     u"the tunnel's state now, or follow it as it changes"_s,
     {{u"--watch"_s, {}, u"print a line whenever VantrelService reports a new state, until interrupted"_s}},
     u"one line: service, interface, endpoint, handshake, traffic, leak protection. With --watch one line (or JSON object) per "
     u"change: connecting, handshake, connected to SERVER, reconnecting, disconnecting, disconnected, service_unreachable"_s,
     {},
     true},

    {u"servers"_s,
     kServers,
     {},
     u"the server catalogue; the current choice marked with *"_s,
     {},
     u"one line per server: choice mark, id, title, subtitle, ready or unready (tab-separated)"_s,
     {Exit::Failed, Exit::NotSignedIn},
     true},
    {u"provision"_s,
     kServers,
     {},
     u"fetch and write the configuration of the chosen server"_s,
     {{u"--server"_s, u"ID"_s, u"provision this server instead of the choice"_s}},
     u"where the configuration was written"_s,
     {Exit::Failed, Exit::NotSignedIn},
     true},
    {u"mode"_s,
     kServers,
     u"full|social"_s,
     u"route everything, or only the chosen applications, through the tunnel"_s,
     {{u"--apps"_s, u"A,B"_s, u"the applications of social mode: telegram, instagram, ..."_s}},
     u"nothing; a running tunnel restarts with the new routes"_s,
     {Exit::Failed, Exit::NotSignedIn},
     true},
    {u"protection"_s,
     kServers,
     u"on|off"_s,
     u"block traffic around the tunnel while it runs (leak protection)"_s,
     {},
     u"nothing; a running tunnel restarts"_s,
     {Exit::Failed, Exit::NotSignedIn},
     true},
    {u"dns"_s,
     kServers,
     u"server|ADDRESS[,ADDRESS...]"_s,
     u"use the VPN server's DNS, or these resolvers, inside the tunnel"_s,
     {},
     u"nothing; a running tunnel restarts"_s,
     {Exit::Failed, Exit::NotSignedIn},
     true},

    {u"report"_s,
     kDiagnostics,
     {},
     u"the support report code of this machine, as the support screen builds it"_s,
     {{u"--send"_s, {}, u"also send it to support (needs a kept session)"_s}},
     u"the code, then whether it was sent"_s,
     {Exit::Failed, Exit::NotSignedIn},
     true},

    {u"harden"_s,
     kLowLevel,
     {},
     u"harden the state locations as the start-up does"_s,
     {},
     u"the client log lines it wrote, and where drive C: lives"_s,
     {Exit::Failed},
     false},
    {u"tunnel"_s,
     kLowLevel,
     u"up|down"_s,
     u"the tunnel backend alone: up from the managed configuration, or down"_s,
     {},
     u"nothing; the reason on standard error when it fails"_s,
     {Exit::Failed},
     false},
};

// {"--server", "ID"} gives "--server ID"; a flag with no value gives just "--json".
QString optionSpelling(const OptionHelp &option) {
    return option.value.isEmpty() ? option.name : option.name + u' ' + option.value;
}

// For mode this gives "vantrelctl mode full|social [--apps A,B] [--json]"; --help is skipped.
QString synopsis(const VerbHelp &verb) {
    QString line = u"vantrelctl "_s + verb.name;
    if (!verb.arguments.isEmpty()) line += u' ' + verb.arguments;
    // --help is filtered out by name, so any option called --help is left out of the synopsis.
    for (const OptionHelp &option : verbOptions(verb)) {
        if (option.name != kHelp.name) line += u" ["_s + optionSpelling(option) + u']';
    }
    return line;
}

// Two spaces, the code, two spaces, the meaning; Usage gives "  2  the command line is wrong".
QString exitLine(Exit exit) {
    return u"  %1  %2\n"_s.arg(exitCode(exit)).arg(QString::fromUtf8(exitRow(exit).meaning));
}

}  // namespace

// A reference to the static table, valid for the whole run.
const QList<VerbHelp> &verbHelps() {
    return kVerbs;
}

const VerbHelp *findVerbHelp(const QString &name) {
    // A linear search by exact name; a name with no row, "help" included, gives nullptr.
    const auto found = std::find_if(kVerbs.cbegin(), kVerbs.cend(), [&](const VerbHelp &verb) { return verb.name == name; });
    return found == kVerbs.cend() ? nullptr : &*found;
}

QList<OptionHelp> verbOptions(const VerbHelp &verb) {
    // A copy, so the table's own option lists are unchanged; --json comes before --help.
    QList<OptionHelp> options = verb.options;
    if (verb.json) options.append(kJson);
    options.append(kHelp);
    return options;
}

QString overviewHelp() {
    QString text =
        u"usage: vantrelctl VERB [OPTIONS]\n"
        u"The command line of the Vantrel VPN client: the same code as its window.\n"_s;
    for (const QString &group : kGroups) {
        text += u'\n' + group + u":\n"_s;
        for (const VerbHelp &verb : kVerbs) {
            // Negative width in QString::arg pads the name on the right to 14 characters, so
            // "code-request" (12) is followed by two spaces; a longer name would be printed whole,
            // pushing its summary further right.
            if (verb.group == group) text += u"  %1%2\n"_s.arg(verb.name, -14).arg(verb.summary);
        }
    }
    text +=
        u"\n  vantrelctl help VERB      what a verb takes, prints and exits with (also VERB --help)\n"
        u"  vantrelctl --version      the client's version\n"
        u"\nExit codes, the same for every verb:\n"_s;
    // Table order, which the static_assert in exit_codes.h proves is code order, so the codes
    // print 0 to 5.
    for (const ExitRow &row : kExitRows) text += exitLine(row.exit);
    return text;
}

QString verbHelp(const VerbHelp &verb) {
    QString text = u"usage: "_s + synopsis(verb) + u"\n"_s + verb.summary + u"\n\nOptions:\n"_s;
    // Option spellings are padded on the right to 16 characters, so "--server ID" gets five spaces
    // before its text.
    for (const OptionHelp &option : verbOptions(verb)) text += u"  %1%2\n"_s.arg(optionSpelling(option), -16).arg(option.text);
    text += u"\nPrints: "_s + verb.prints + u"\n\nExit codes:\n"_s;
    QList<Exit> exits = verb.exits;
    // Done and Usage are added here and the list is sorted by enum value; for disconnect, {1, 3,
    // 5} becomes 0, 1, 2, 3, 5. Duplicates are not removed, so a row that listed 0 or 2 itself
    // would print that code twice.
    exits << Exit::Done << Exit::Usage;
    std::sort(exits.begin(), exits.end());
    for (Exit exit : exits) text += exitLine(exit);
    return text;
}

}  // namespace vantrel::ctl
