// vantrelctl as a person or a script meets it first: help, per-verb help, wrong command lines,
// the version, the exit codes of a missing session, the JSON error object, and completion.
// Each run gets a drive of its own with no session on it.

#include "platform/product_constants.h"
#include "tests/support/temp_drive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// One finished run: the exit code plus standard output and error as lines, with empty lines
// dropped, so index 0 is the first line that has text.
struct CtlRun {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// Closes standard input right after the start, so a verb that reads input meets end of file
// instead of waiting; a run that outlives 60 s is recorded as a failure, but its output is still
// returned.
CtlRun runCtl(const QStringList &arguments) {
    QProcess ctl;
    ctl.start(u"" VANTREL_CTL_BINARY ""_s, arguments);
    ctl.closeWriteChannel();
    EXPECT_TRUE(ctl.waitForFinished(60000)) << "vantrelctl " << qPrintable(arguments.join(u' ')) << " did not end";
    // Each stream is decoded as UTF-8 and split on newlines; output of a, an empty line, then b
    // yields just the two lines a and b.
    return {ctl.exitCode(), QString::fromUtf8(ctl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(ctl.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts)};
}

enum class Stream { Out, Err };

struct CommandLineCase {
    QStringList arguments;
    int exitCode;
    Stream stream;  // where the first line is
    QString firstLine;
};

// All rows share one fresh drive with no session, so the exit codes fall three ways: 0 for help
// and the version, 2 for a wrong command line, and 3 for a verb that needs a sign-in.
TEST(CtlCommandLine, EachLineEndsWithItsCodeAndFirstLine) {
    test::TempDrive drive;
    const QString version = u"vantrelctl "_s + QLatin1String(product::kAppVersion);
    const QString overview = u"usage: vantrelctl VERB [OPTIONS]"_s;
    // A bare vantrelctl prints the overview on standard error with exit 2, while help, --help and
    // -h print it on standard output with exit 0. Per-verb help is reached both as help VERB and
    // as VERB --help, even after another option.
    const QList<CommandLineCase> cases{
        {{}, 2, Stream::Err, overview},
        {{u"help"_s}, 0, Stream::Out, overview},
        {{u"--help"_s}, 0, Stream::Out, overview},
        {{u"-h"_s}, 0, Stream::Out, overview},
        {{u"--version"_s}, 0, Stream::Out, version},
        {{u"help"_s, u"connect"_s}, 0, Stream::Out, u"usage: vantrelctl connect [--server ID] [--keep] [--json]"_s},
        {{u"connect"_s, u"--help"_s}, 0, Stream::Out, u"usage: vantrelctl connect [--server ID] [--keep] [--json]"_s},
        {{u"mode"_s, u"--help"_s}, 0, Stream::Out, u"usage: vantrelctl mode full|social [--apps A,B] [--json]"_s},
        {{u"status"_s, u"--json"_s, u"--help"_s}, 0, Stream::Out, u"usage: vantrelctl status [--watch] [--json]"_s},
        {{u"help"_s, u"tunnel"_s}, 0, Stream::Out, u"usage: vantrelctl tunnel up|down"_s},
        {{u"frob"_s}, 2, Stream::Err, u"vantrelctl: unknown verb frob; see vantrelctl help"_s},
        {{u"--frob"_s}, 2, Stream::Err, u"vantrelctl: unknown option --frob; see vantrelctl help"_s},
        {{u"help"_s, u"frob"_s}, 2, Stream::Err, u"vantrelctl: unknown verb frob; see vantrelctl help"_s},
        {{u"help"_s, u"mode"_s, u"dns"_s}, 2, Stream::Err, u"vantrelctl: help takes one verb, not mode dns; see vantrelctl help"_s},
        {{u"connect"_s, u"--frob"_s}, 2, Stream::Err, u"vantrelctl: unknown option --frob for connect; see vantrelctl help"_s},
        // Only the reporting verbs speak JSON.
        {{u"harden"_s, u"--json"_s}, 2, Stream::Err, u"vantrelctl: unknown option --json for harden; see vantrelctl help"_s},
        {{u"connect"_s, u"--server"_s}, 2, Stream::Err, u"vantrelctl: option --server needs a value ID; see vantrelctl help"_s},
        {{u"servers"_s, u"extra"_s}, 2, Stream::Err, u"vantrelctl: servers takes no argument extra; see vantrelctl help"_s},
        {{u"mode"_s, u"sideways"_s}, 2, Stream::Err, u"vantrelctl: mode takes full or social; see vantrelctl help"_s},
        {{u"tunnel"_s}, 2, Stream::Err, u"vantrelctl: tunnel takes up or down; see vantrelctl help"_s},
        {{u"signin"_s}, 2, Stream::Err, u"vantrelctl: --email ADDRESS is required; see vantrelctl help"_s},
        // No session on this drive.
        {{u"servers"_s}, 3, Stream::Err, u"not signed in: run vantrelctl signin or code-request first"_s},
        {{u"connect"_s}, 3, Stream::Err, u"not signed in: run vantrelctl signin or code-request first"_s},
        {{u"report"_s, u"--send"_s}, 3, Stream::Err, u"not signed in: run vantrelctl signin or code-request first"_s},
    };
    for (const CommandLineCase &row : cases) {
        // Labels each failure in this pass with the row's arguments joined by spaces; the bare run
        // gets an empty label.
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const CtlRun run = runCtl(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode);
        const QStringList &lines = row.stream == Stream::Out ? run.out : run.err;
        // value(0) yields an empty string for a stream with no lines, so a silent run fails the
        // comparison rather than reading past the end; both streams are printed to show where the
        // text went.
        EXPECT_EQ(lines.value(0), row.firstLine)
            << "out: " << qPrintable(run.out.join(u'\n')) << "\nerr: " << qPrintable(run.err.join(u'\n'));
        // A usage error is one line; a bare vantrelctl shows the overview instead.
        if (row.exitCode == 2 && !row.arguments.isEmpty()) {
            EXPECT_EQ(run.err.size(), 1);
        }
    }
}

// Takes the word list from help --complete. Every word that is neither an option nor help must
// appear in the overview and must answer VERB --help with exit 0, its own usage line and an Exit
// codes: line.
TEST(CtlCommandLine, OverviewListsEveryVerbAndEachExplainsItself) {
    test::TempDrive drive;
    const CtlRun overview = runCtl({u"help"_s});
    const CtlRun verbs = runCtl({u"help"_s, u"--complete"_s});
    ASSERT_EQ(verbs.exitCode, 0);
    // Without this guard, an empty or broken word list would let the loop below pass having
    // checked nothing.
    ASSERT_TRUE(verbs.out.contains(u"connect"_s)) << qPrintable(verbs.out.join(u' '));
    for (const QString &verb : verbs.out) {
        SCOPED_TRACE(verb.toStdString());
        if (verb.startsWith(u'-') || verb == u"help"_s) continue;
        // A verb counts as listed only on a line that starts with two spaces, the verb and a
        // space, so a line for code-request lists code-request but not a verb named code.
        const bool listed = std::any_of(overview.out.cbegin(), overview.out.cend(),
                                        [&](const QString &line) { return line.startsWith(u"  "_s + verb + u' '); });
        EXPECT_TRUE(listed) << "not in the overview";
        const CtlRun help = runCtl({verb, u"--help"_s});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.value(0).startsWith(u"usage: vantrelctl "_s + verb)) << qPrintable(help.out.value(0));
        EXPECT_TRUE(help.out.contains(u"Exit codes:"_s)) << qPrintable(help.out.join(u'\n'));
    }
    // The groups and the exit-code table.
    for (const QString &line : {u"Account:"_s, u"Connection:"_s, u"Servers and modes:"_s, u"Diagnostics:"_s, u"Low-level:"_s,
                                u"  5  VantrelService does not answer"_s}) {
        // contains on a QStringList matches whole lines, so each group heading and the exit-code
        // row must stand alone on a line exactly as written, spacing included.
        EXPECT_TRUE(overview.out.contains(line)) << qPrintable(line);
    }
}

// With --json, an error is one object on standard output with the verb's keys, null.
TEST(CtlCommandLine, JsonErrorsCarryTheCodeAndTheVerbsKeys) {
    test::TempDrive drive;
    // One JSON row: the arguments, the exit code, the expected error.code, and the verb's own
    // keys, which must be present and null.
    struct JsonCase {
        QStringList arguments;
        int exitCode;
        QString code;
        QStringList verbKeys;
    };
    const QList<JsonCase> cases{
        {{u"servers"_s, u"--json"_s}, 3, u"not_signed_in"_s, {u"servers"_s, u"choice"_s}},
        {{u"connect"_s, u"--json"_s}, 3, u"not_signed_in"_s, {u"connected"_s, u"serverId"_s, u"serverTitle"_s, u"messages"_s}},
        {{u"mode"_s, u"up"_s, u"--json"_s}, 2, u"usage"_s, {u"mode"_s, u"apps"_s, u"applied"_s}},
        {{u"frob"_s, u"--json"_s}, 2, u"usage"_s, {}},
        {{u"report"_s, u"--send"_s, u"--json"_s}, 3, u"not_signed_in"_s, {u"code"_s, u"sent"_s}},
    };
    for (const JsonCase &row : cases) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const CtlRun run = runCtl(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode);
        // The whole object must arrive as exactly one non-empty line on standard output, whatever
        // the exit code.
        ASSERT_EQ(run.out.size(), 1) << qPrintable(run.out.join(u'\n'));
        // Text that is not a JSON object gives an empty object here, which then fails the key
        // comparison below.
        const QJsonObject json = QJsonDocument::fromJson(run.out.first().toUtf8()).object();
        // QJsonObject::keys() returns the keys sorted, so the expectation is sorted as well; for
        // report --send it is code, error, ok, schema, sent.
        QStringList expectedKeys = row.verbKeys + QStringList{u"schema"_s, u"ok"_s, u"error"_s};
        expectedKeys.sort();
        EXPECT_EQ(json.keys(), expectedKeys);
        EXPECT_EQ(json[u"schema"_s].toInt(), 1);
        EXPECT_EQ(json[u"ok"_s], QJsonValue(false));
        EXPECT_EQ(json[u"error"_s][u"code"_s].toString(), row.code);
        // The message in the object must match the first line on standard error word for word.
        EXPECT_EQ(json[u"error"_s][u"message"_s].toString(), run.err.value(0));
        for (const QString &key : row.verbKeys) EXPECT_TRUE(json[key].isNull()) << qPrintable(key);
    }
}

// The completion function as bash runs it: the words before the cursor in, the offers out.
QStringList completions(const QStringList &words) {
    QProcess bash;
    // Sources the completion script given as $1, shifts it off, and makes the remaining words
    // COMP_WORDS with the cursor on the last one; for the words mode and an empty word, that gives
    // (binary mode "") with COMP_CWORD 2.
    const QString script =
        u"source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _vantrelctl; printf '%s\\n' \"${COMPREPLY[@]}\""_s;
    bash.start(u"bash"_s, QStringList{u"-c"_s, script, u"bash"_s, u"" VANTREL_CTL_COMPLETION ""_s, u"" VANTREL_CTL_BINARY ""_s} + words);
    EXPECT_TRUE(bash.waitForFinished(60000));
    // printf with an empty COMPREPLY still prints one newline, which SkipEmptyParts drops, so no
    // offers give an empty list; the sort makes the comparisons independent of the order the
    // function offers in.
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

TEST(CtlCommandLine, CompletionOffersVerbsThenTheVerbsWords) {
    test::TempDrive drive;
    // Completing an empty first word offers every verb and top-level option; only a sample of them
    // is checked.
    const QStringList verbs = completions({QString()});
    for (const QString &verb : {u"connect"_s, u"status"_s, u"code-request"_s, u"servers"_s, u"help"_s, u"--version"_s}) {
        EXPECT_TRUE(verbs.contains(verb)) << qPrintable(verb) << " not in " << qPrintable(verbs.join(u' '));
    }
    EXPECT_EQ(completions({u"co"_s}), (QStringList{u"code-request"_s, u"code-verify"_s, u"connect"_s}));
    EXPECT_EQ(completions({u"mode"_s, QString()}), (QStringList{u"--apps"_s, u"--help"_s, u"--json"_s, u"full"_s, u"social"_s}));
    EXPECT_EQ(completions({u"status"_s, u"--w"_s}), QStringList{u"--watch"_s});
    // After help, the word completes against verb names, and dns is among them.
    EXPECT_EQ(completions({u"help"_s, u"d"_s}), (QStringList{u"disconnect"_s, u"dns"_s}));
}

}  // namespace
}  // namespace vantrel
