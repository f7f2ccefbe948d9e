// The client log: its line format, appending that never fails, and a log file that is only
// ever a plain file of its own.

#include "app/foundation/client_log.h"
#include "tests/support/await.h"
#include "tests/support/temp_drive.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

using test::await;
using test::TempDrive;

// Microseconds are appended after the milliseconds, and only when they are nonzero: 123 ms with
// 456 µs gives .123456, and 7 µs is zero-padded to .123007. formatClientLogTime gives the stamp
// without brackets or tag.
TEST(ClientLog, LineFormatShowsMicrosecondsOnlyWhenPresent) {
    const QDateTime time(QDate(2026, 4, 28), QTime(23, 55, 1, 123));
    EXPECT_EQ(formatClientLogLine(time, 0, u"main start"_s), u"[2026-04-28T23:55:01.123] UI main start\n"_s);
    EXPECT_EQ(formatClientLogLine(time, 456, u"x=1"_s), u"[2026-04-28T23:55:01.123456] UI x=1\n"_s);
    EXPECT_EQ(formatClientLogTime(time, 7), u"2026-04-28T23:55:01.123007"_s);
}

// Appending before the log's directory exists drops the line without failing; the await still
// completes and the file stays empty.
TEST(ClientLog, AppendsAndNeverFails) {
    TempDrive drive;
    await(appendCorlixClientLog(u"lost: no directory yet"_s));
    EXPECT_TRUE(drive.readFile(kCorlixClientLogPath).isEmpty());

    // Once the directory exists, lines are appended in order, and Cyrillic text survives as UTF-8.
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    await(appendCorlixClientLog(u"первая строка"_s));
    await(appendCorlixClientLog(u"second"_s));
    const QStringList lines = QString::fromUtf8(drive.readFile(kCorlixClientLogPath)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(u"] UI первая строка"_s));
    EXPECT_TRUE(lines[1].endsWith(u"] UI second"_s));
}

// Through real files: what another user plants in the log's place gets nothing, and the file
// it points at stays as it was; a FIFO holds nothing up.
TEST(ClientLog, WritesOnlyToAPlainFileOfItsOwn) {
    TempDrive drive;
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    drive.writeFile(u"C:\\Windows\\protected.txt"_s, "untouched\n");
    const QByteArray protectedFile = QFile::encodeName(drive.native(u"C:\\Windows\\protected.txt"_s));
    const QString log = u"C:\\ProgramData\\Corlix\\backend.log"_s;
    const QByteArray logFile = QFile::encodeName(drive.native(log));

    // Four things are planted at the log path in turn: a symbolic link and a hard link to the
    // protected file, a FIFO, and a directory.
    const std::pair<const char *, std::function<void()>> plants[] = {
        {"symbolic link", [&] { ASSERT_EQ(::symlink(protectedFile.constData(), logFile.constData()), 0); }},
        {"hard link", [&] { ASSERT_EQ(::link(protectedFile.constData(), logFile.constData()), 0); }},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(logFile.constData(), 0666), 0); }},
        {"directory", [&] { drive.makeDirectory(log); }},
    };
    for (const auto &[name, plant] : plants) {
        SCOPED_TRACE(name);
        plant();
        // The call must return even with a FIFO planted, and it must leave the protected file's
        // contents alone.
        appendStampedLogLine(log, u"backend line"_s);
        EXPECT_EQ(drive.readFile(u"C:\\Windows\\protected.txt"_s), "untouched\n");
        // Each cleanup call fails harmlessly on the kinds it does not fit: remove handles files,
        // links and the FIFO, and rmdir handles the directory.
        QFile::remove(QString::fromLocal8Bit(logFile));
        ::rmdir(logFile.constData());
    }

    // With the path cleared, a plain file is created, and the second call appends to it.
    appendStampedLogLine(log, u"first"_s);
    appendStampedLogLine(log, u"second"_s);
    const QStringList lines = QString::fromUtf8(drive.readFile(log)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << "a plain file is created and appended to";
    // Stamped log lines end "] text" without the "UI " tag that client-log lines carry.
    EXPECT_TRUE(lines[1].endsWith(u"] second"_s));
}

}  // namespace
}  // namespace vantrel
