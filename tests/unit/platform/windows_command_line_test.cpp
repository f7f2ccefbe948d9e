// The Windows command lines of the process runner: what a program started directly and
// the command interpreter receive, split again by the rules of the C runtime.

#include "platform/windows_command_line.h"
#include "app/backend/backend_scripts.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// How the C runtime (and CommandLineToArgvW) splits the arguments after the program: blanks
// separate outside quotes; n backslashes before a '"' give n/2 backslashes and, for odd n,
// a literal quote; other backslashes are literal.
QStringList splitLikeTheCRuntime(const QString &text) {
    QStringList arguments;
    QString current;
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            qsizetype n = 0;
            while (i + n < text.size() && text[i + n] == u'\\') ++n;
            const bool beforeQuote = i + n < text.size() && text[i + n] == u'"';
            current += QString(beforeQuote ? n / 2 : n, u'\\');
            i += beforeQuote ? n : n - 1;  // on the quote, or on the last backslash
            if (beforeQuote && n % 2 == 1) current += u'"';
            if (beforeQuote && n % 2 == 0) inQuotes = !inQuotes;
            started = true;
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            started = true;
        } else if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (started) arguments << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started) arguments << current;
    return arguments;
}

// The command line without its program (which CreateProcess reads up to a blank, or
// between quotes).
QString afterProgram(const QString &commandLine) {
    const qsizetype end = commandLine.startsWith(u'"') ? commandLine.indexOf(u'"', 1) + 1 : commandLine.indexOf(u' ');
    return end < 0 ? QString() : commandLine.mid(end + 1);
}

const QString kScript = QString::fromUtf8(backend_scripts::kAdapterStateScript);

TEST(WindowsCommandLine, ADirectStartHandsEveryArgumentOverUnchanged) {
    const QList<QStringList> cases{
        {u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"RemoteSigned"_s, u"-Command"_s, kScript},
        {u"-Command"_s, u"Write-Output \"a\\\" b\" 'c\\\\' \"\\\\server\\share\\\\\""_s},
        {u"C:\\dir with blank\\"_s, u"C:\\plain\\"_s, QString(), u"tab\there"_s, u"\\\\\"\\\\"_s},
        {},
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(u" | "_s).toStdString());
        const auto launch = windowsLaunchFor(ProcessRequest::direct(u"powershell"_s, arguments));
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->program, u"powershell"_s);
        EXPECT_EQ(splitLikeTheCRuntime(afterProgram(launch->commandLine())), arguments);
    }
}

TEST(WindowsCommandLine, ExactLines) {
    const QString wireguard = u"C:\\Program Files\\WireGuard\\wireguard.exe"_s;
    const std::pair<ProcessRequest, QString> cases[] = {
        {ProcessRequest::direct(u"whoami"_s, {u"/user"_s, u"/fo"_s, u"csv"_s, u"/nh"_s}), u"whoami /user /fo csv /nh"_s},
        {ProcessRequest::direct(wireguard, {u"/installtunnelservice"_s, u"C:\\Users\\Ann Lee\\x.conf"_s}),
         u"\"C:\\Program Files\\WireGuard\\wireguard.exe\" /installtunnelservice \"C:\\Users\\Ann Lee\\x.conf\""_s},
        {ProcessRequest::direct(u"powershell"_s, {u"-Command"_s, u"$a = \"x\"\n$a"_s}), u"powershell -Command \"$a = \\\"x\\\"\n$a\""_s},
        {ProcessRequest::viaShell(u"sc"_s, {u"config"_s, u"WireGuardTunnel$CorlixDev1"_s, u"start="_s, u"demand"_s}),
         u"cmd.exe /d /s /c \"sc config WireGuardTunnel$CorlixDev1 start= demand\""_s},
        {ProcessRequest::viaShell(wireguard, {u"/uninstalltunnelservice"_s, u"CorlixDev1"_s}),
         u"cmd.exe /d /s /c \"\"C:\\Program Files\\WireGuard\\wireguard.exe\" /uninstalltunnelservice CorlixDev1\""_s},
        // cmd's special characters go inside quotes, where it leaves them alone.
        {ProcessRequest::viaShell(u"icacls"_s, {u"C:\\Users\\A&B\\AppData"_s, u"/grant"_s, u"*S-1-5-18:(OI)(CI)(F)"_s}),
         u"cmd.exe /d /s /c \"icacls \"C:\\Users\\A&B\\AppData\" /grant \"*S-1-5-18:(OI)(CI)(F)\"\""_s},
        {ProcessRequest::viaShell(u"attrib"_s, {u"+h"_s, u"C:\\dir\\"_s}), u"cmd.exe /d /s /c \"attrib +h C:\\dir\\\""_s},
    };
    for (const auto &[request, line] : cases) {
        SCOPED_TRACE(request.commandLine().toStdString());
        const auto launch = windowsLaunchFor(request);
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->commandLine(), line);
    }
}

TEST(WindowsCommandLine, WhatTheInterpreterWouldDamageIsRefused) {
    const std::pair<QStringList, const char *> cases[] = {
        {{u"-NoProfile"_s, u"-Command"_s, kScript}, "line break"},
        {{u"-Command"_s, u"a\r"_s}, "line break"},
        {{u"say \"hi\""_s}, "double quote"},
        {{u"C:\\Users\\%USERNAME%"_s}, "%NAME%"},
    };
    for (const auto &[arguments, reason] : cases) {
        SCOPED_TRACE(reason);
        const ProcessRequest request = ProcessRequest::viaShell(u"powershell"_s, arguments);
        EXPECT_FALSE(windowsLaunchFor(request));
        EXPECT_TRUE(interpreterRefusal(request).value_or(QString()).contains(QString::fromLatin1(reason)));
        EXPECT_TRUE(windowsLaunchFor(ProcessRequest::direct(u"powershell"_s, arguments))) << "a direct start carries it";
        // The runner refuses it on every system, before anything starts.
        const ProcessResult result = test::await(SystemProcessRunner().run(request));
        EXPECT_FALSE(result.started);
        EXPECT_TRUE(result.errorText.contains(QString::fromLatin1(reason))) << result.errorText.toStdString();
    }
}

}  // namespace
}  // namespace vantrel
