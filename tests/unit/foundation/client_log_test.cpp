// The client log: its line format, and appending that never fails.

#include "app/foundation/client_log.h"
#include "tests/support/await.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

using test::await;
using test::TempDrive;

TEST(ClientLog, LineFormatShowsMicrosecondsOnlyWhenPresent) {
    const QDateTime time(QDate(2026, 4, 28), QTime(23, 55, 1, 123));
    EXPECT_EQ(formatClientLogLine(time, 0, u"main start"_s), u"[2026-04-28T23:55:01.123] UI main start\n"_s);
    EXPECT_EQ(formatClientLogLine(time, 456, u"x=1"_s), u"[2026-04-28T23:55:01.123456] UI x=1\n"_s);
    EXPECT_EQ(formatClientLogTime(time, 7), u"2026-04-28T23:55:01.123007"_s);
}

TEST(ClientLog, AppendsAndNeverFails) {
    TempDrive drive;
    await(appendCorlixClientLog(u"lost: no directory yet"_s));
    EXPECT_TRUE(drive.readFile(kCorlixClientLogPath).isEmpty());

    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    await(appendCorlixClientLog(u"первая строка"_s));
    await(appendCorlixClientLog(u"second"_s));
    const QStringList lines = QString::fromUtf8(drive.readFile(kCorlixClientLogPath)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(u"] UI первая строка"_s));
    EXPECT_TRUE(lines[1].endsWith(u"] UI second"_s));
}

}  // namespace
}  // namespace vantrel
