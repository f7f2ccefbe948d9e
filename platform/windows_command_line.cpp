#include "platform/windows_command_line.h"

#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// Characters that end or split an argument for the C runtime, and those that cmd acts on
// outside quotes. An argument with either goes inside quotes.
const QRegularExpression kNeedsQuotes(u"[ \t\n\v\r\"&|<>^()]"_s);

// What cmd cannot carry, with the reason it gives.
struct InterpreterLimit {
    QChar character;
    const char *reason;
};
constexpr InterpreterLimit kInterpreterLimits[] = {
    {u'\n', "the command interpreter ends a command at a line break"},
    {u'\r', "the command interpreter ends a command at a line break"},
    {u'"', "the command interpreter cannot pass a double quote inside an argument"},
    {u'%', "the command interpreter expands %NAME% even inside quotes"},
};

// As QProcess puts the program at the front of the command line.
QString quotedProgram(QString program) {
    program.replace(u'/', u'\\');
    return program.contains(u' ') ? u'"' + program + u'"' : program;
}

QString withArguments(const QString &program, const QString &arguments) {
    return arguments.isEmpty() ? program : program + u' ' + arguments;
}

QString joinedArguments(const QStringList &arguments) {
    QStringList quoted;
    for (const QString &argument : arguments) quoted << windowsQuotedArgument(argument);
    return quoted.join(u' ');
}

}  // namespace

QString WindowsLaunch::commandLine() const {
    return withArguments(quotedProgram(program), argumentText);
}

// Backslashes are literal unless they come before a '"': then each one is doubled, and the
// quote itself is escaped (inside) or closes the argument (at its end).
QString windowsQuotedArgument(const QString &argument) {
    if (!argument.isEmpty() && !argument.contains(kNeedsQuotes)) return argument;
    QString quoted = u"\""_s;
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, u'\\');
    return quoted + u'"';
}

std::optional<QString> interpreterRefusal(const ProcessRequest &request) {
    if (!request.throughShell) return std::nullopt;
    for (const QString &part : QStringList(request.program) + request.arguments) {
        for (const InterpreterLimit &limit : kInterpreterLimits) {
            if (part.contains(limit.character)) return QString::fromLatin1(limit.reason) + u": "_s + request.program;
        }
    }
    return std::nullopt;
}

std::optional<WindowsLaunch> windowsLaunchFor(const ProcessRequest &request) {
    if (interpreterRefusal(request)) return std::nullopt;
    const QString arguments = joinedArguments(request.arguments);
    if (!request.throughShell) return WindowsLaunch{request.program, arguments};
    // With /s cmd drops the outer pair of quotes and runs what is between them as it is.
    const QString command = withArguments(windowsQuotedArgument(request.program), arguments);
    return WindowsLaunch{u"cmd.exe"_s, u"/d /s /c \""_s + command + u'"'};
}

}  // namespace vantrel
