// The machine's device identifier: its format, what counts as one when read, one identifier
// for overlapping callers, and the second try after the directory's grants are repaired.

#include "app/state/device_id_store.h"
#include "app/state/state_files.h"
#include "tests/support/as_nobody.h"
#include "tests/support/await.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/service_file_removal.h"
#include "tests/support/temp_drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

const QString kStateDir = u"C:\\ProgramData\\Corlix\\state"_s;
const QString kFile = kStateDir + u"\\device_id.txt"_s;
const QString kLegacy = u"C:\\Users\\ann\\AppData\\Roaming\\Corlix\\device_id.txt"_s;
const QRegularExpression kFormat(u"^dev_[0-9a-f]{32}$"_s);

class DeviceIdStoreTest : public ::testing::Test {
protected:
    std::optional<QString> read() const { return test::await(store.read()); }
    QString getOrCreate() const { return test::await(store.getOrCreate()); }

    test::TempDrive drive;
    DeviceIdStore store;
};

TEST_F(DeviceIdStoreTest, ANewIdentifierIsSixteenRandomBytesInHex) {
    const QString id = getOrCreate();
    EXPECT_TRUE(kFormat.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(drive.readFile(kFile), id.toUtf8()) << "no line feed";
    EXPECT_EQ(read(), id);
    EXPECT_EQ(getOrCreate(), id);
    EXPECT_NE(DeviceIdStore::_generate(), DeviceIdStore::_generate());
}

TEST_F(DeviceIdStoreTest, WhatCountsAsAStoredIdentifier) {
    drive.writeFile(kFile, "dev_0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(read(), u"dev_0123456789abcdef0123456789abcdef"_s);
    drive.writeFile(kFile, "  12345678 ");
    EXPECT_EQ(read(), u"12345678"_s) << "eight characters are enough";
    drive.writeFile(kFile, "abc");
    EXPECT_EQ(read(), std::nullopt);
    const QString replaced = getOrCreate();
    EXPECT_TRUE(kFormat.match(replaced).hasMatch());
    EXPECT_EQ(drive.readFile(kFile), replaced.toUtf8());
}

TEST_F(DeviceIdStoreTest, ALegacyIdentifierIsAnsweredButNotCopied) {
    drive.writeFile(kLegacy, "legacy-device-id");
    EXPECT_EQ(getOrCreate(), u"legacy-device-id"_s);
    EXPECT_FALSE(QFile::exists(drive.native(kFile)));
}

QCoro::Task<std::pair<QString, QString>> twoScreensAtOnce(DeviceIdStore store) {
    auto first = store.getOrCreate();
    auto second = store.getOrCreate();
    const QString a = co_await first;
    const QString b = co_await second;
    co_return std::make_pair(a, b);
}

TEST_F(DeviceIdStoreTest, OverlappingCallersGetOneIdentifier) {
    const auto [first, second] = test::await(twoScreensAtOnce(store));
    EXPECT_EQ(first, second);
    EXPECT_EQ(drive.readFile(kFile), first.toUtf8());
}

TEST_F(DeviceIdStoreTest, RotateReplacesTheIdentifier) {
    const QString before = getOrCreate();
    const QString after = test::await(store.rotate());
    EXPECT_NE(before, after);
    EXPECT_EQ(read(), after);
}

// The grants of the state directory are repaired by icacls; here the n-th icacls call on
// the directory stands for a repair that clears the obstacle.
class GrantRepair : public DeviceIdStoreTest {
protected:
    void repairOnCall(int call, std::function<void()> repair) {
        runner.answerWith([this, call, repair](const ProcessRequest &request) -> std::optional<ProcessResult> {
            if (request.program == u"icacls"_s && request.arguments.value(0) == kStateDir && ++_icaclsCalls == call) repair();
            return std::nullopt;
        });
    }
    int icaclsCalls() const { return _icaclsCalls; }

    test::ScriptedProcessRunner runner;

private:
    int _icaclsCalls = 0;
};

TEST_F(GrantRepair, AFailedWriteIsTriedOnceMoreAfterTheRepair) {
    drive.makeDirectory(kFile);  // the file cannot be written until the repair removes this
    repairOnCall(2, [this] { QDir(drive.native(kFile)).removeRecursively(); });

    const QString id = test::await(store.rotate());

    EXPECT_EQ(drive.readFile(kFile), id.toUtf8());
    EXPECT_GE(icaclsCalls(), 2);
}

TEST_F(GrantRepair, ASecondWriteFailureReachesTheCaller) {
    drive.makeDirectory(kFile);
    repairOnCall(0, [] {});
    EXPECT_THROW(test::await(store.rotate()), std::exception);
    EXPECT_EQ(icaclsCalls(), 2) << "the directory when it was named, then the repair";
}

// An unreadable file needs an unprivileged reader: the test drops to "nobody" for the read.
class UnreadableFile : public GrantRepair {
protected:
    void SetUp() override {
        if (!test::canActAsNobody()) GTEST_SKIP() << "needs root to act as another user";
        drive.writeFile(kFile, "dev_0123456789abcdef0123456789abcdef");
        drive.writeFile(kLegacy, "legacy-device-id");
        test::handToNobody(drive, kFile, 0);
    }
    std::optional<QString> readAsNobody() {
        const test::AsNobody nobody;
        return read();
    }
    static void makeReadable(const QString &file) { ::chmod(file.toLocal8Bit().constData(), 0644); }
};

TEST_F(UnreadableFile, TheCurrentFileIsReadAgainAfterTheRepair) {
    const QString file = drive.native(kFile);
    repairOnCall(2, [file] { makeReadable(file); });
    EXPECT_EQ(readAsNobody(), u"dev_0123456789abcdef0123456789abcdef"_s);
}

TEST_F(UnreadableFile, WithoutARepairThereIsNoIdentifierAndNoLegacyFallback) {
    repairOnCall(0, [] {});
    EXPECT_EQ(readAsNobody(), std::nullopt);
    EXPECT_EQ(icaclsCalls(), 2);
}

// The service knows the machine by its identifier: a file that is there but cannot be read
// (here: write-only for the user) is never replaced by a new identity.
TEST_F(UnreadableFile, NoNewIdentifierReplacesAFileThatCannotBeRead) {
    repairOnCall(0, [] {});
    ::chmod(drive.native(kFile).toLocal8Bit().constData(), 0200);
    {
        const test::AsNobody nobody;
        EXPECT_THROW(getOrCreate(), FileSystemError);
    }
    EXPECT_EQ(drive.readFile(kFile), QByteArray("dev_0123456789abcdef0123456789abcdef"));
}

// The identifier a previous user left in the machine-wide directory is hers: unreadable to
// this user it counts as none, and a new one takes its place only through the service.
TEST_F(GrantRepair, AnotherUsersIdentifierIsReplacedThroughTheService) {
    if (!test::canActAsNobody()) GTEST_SKIP() << "needs root to act as another user";
    const QByteArray theirs = "dev_0123456789abcdef0123456789abcdef";
    drive.writeFile(kFile, theirs);
    test::leaveAsOtherUsersFile(drive, kFile);
    const test::ServiceFileRemoval service;
    QString id;
    {
        const test::AsNobody nobody;
        EXPECT_EQ(read(), std::nullopt);
        id = getOrCreate();
    }
    EXPECT_EQ(service.asked, QStringList{kFile});
    EXPECT_TRUE(kFormat.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(drive.readFile(kFile), id.toUtf8());
    EXPECT_EQ(QFileInfo(drive.native(kFile)).ownerId(), test::kNobody);
}

}  // namespace
}  // namespace vantrel
