/*
 * Tests ConfigStore against a temporary drive, whose native() maps Windows paths to real files,
 * and a scripted process runner that records and answers each external command. The fixture
 * answers whoami with a fixed user SID, which later shows up in the ACL repair's icacls grant.
 * Helpers read back the client log and the attrib and icacls calls in order. Another helper blocks
 * a target file with a directory of the same name so the write fails, optionally clearing it when
 * the recursive ACL repair runs. The tests cover server cache keys, seeding, deletion, write
 * preparation, retries, another user's file, and ordering across store instances.
 */
#include "app/servers/config_store.h"

#include "tests/support/as_nobody.h"
#include "tests/support/await.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/service_file_removal.h"
#include "tests/support/temp_drive.h"

#include <QCoroTimer>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::await;
using namespace std::chrono_literals;

const QString kCorlixDir = u"C:\\ProgramData\\Corlix"_s;
const QString kManaged = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
const QString kBase = u"C:\\ProgramData\\Corlix\\CorlixDev1.base.conf"_s;
const QString kServerCache = u"C:\\ProgramData\\Corlix\\server-cache"_s;

class ConfigStoreTest : public ::testing::Test {
protected:
    // The SID in this answer is the one the icacls grant below is expected to name.
    ConfigStoreTest() { runner.answer(u"whoami"_s, ProcessResult::exited(0, u"\"pc\\ann\",\"S-1-5-21-1-2-3-1001\"\r\n"_s)); }

    bool exists(const QString &windowsPath) const { return QFileInfo::exists(drive.native(windowsPath)); }

    // Messages of the client log, without the time stamp.
    QStringList clientLog() const {
        // Each log line has the form "[time] UI message", and only the message is kept; a line in
        // any other form adds an empty string.
        static const QRegularExpression line(u"^\\[[^\\]]+\\] UI (.*)$"_s);
        QStringList messages;
        for (const QString &text : QString::fromUtf8(drive.readFile(kCorlixDir + u"\\auth.log"_s)).split(u'\n', Qt::SkipEmptyParts)) {
            messages << line.match(text).captured(1);
        }
        return messages;
    }

    // Blocks a file with a directory of the same name; the ACL repair clears it when `repairFixes`.
    void blockWithDirectory(const QString &windowsPath, bool repairFixes) {
        // A directory sitting at the file's own path makes writing that file fail.
        drive.makeDirectory(windowsPath + u"\\in-the-way"_s);
        if (!repairFixes) return;
        // Only the recursive icacls call (/T) clears the blocker, so the write can succeed only on
        // the retry that follows the ACL repair.
        runner.answerWith([this, windowsPath](const ProcessRequest &request) -> std::optional<ProcessResult> {
            if (request.program == u"icacls"_s && request.arguments.contains(u"/T"_s)) {
                QDir(drive.native(windowsPath)).removeRecursively();
            }
            return std::nullopt;
        });
    }

    // attrib and icacls calls as "<tool> <path>", in order.
    QStringList preparations() const {
        QStringList steps;
        for (const ProcessRequest &request : runner.requests()) {
            // attrib takes the path as its last argument and icacls as its first, as the full
            // command lines checked below show.
            if (request.program == u"attrib"_s) steps << u"attrib "_s + request.arguments.last();
            if (request.program == u"icacls"_s) steps << u"icacls "_s + request.arguments.first();
        }
        return steps;
    }

    test::TempDrive drive;
    test::ScriptedProcessRunner runner;
    ConfigStore store;
};

TEST_F(ConfigStoreTest, ServerKeysAndPaths) {
    const QList<std::pair<QString, QString>> cases{
        {u" NL-1/Amsterdam "_s, u"nl-1_amsterdam"_s},
        {u"Москва"_s, u"_"_s},
        {u"de.fra_2"_s, u"de.fra_2"_s},
        {u"a  b//c"_s, u"a_b_c"_s},
        {QString(), u"auto"_s},
        {u"   "_s, u"auto"_s},
        {u"Auto"_s, u"auto"_s},
    };
    // Keys are lower-cased and trimmed, runs of other characters fold into one underscore, and
    // blank ids or Auto map to auto. For example, " NL-1/Amsterdam " becomes nl-1_amsterdam, and
    // the all-Cyrillic Москва becomes a single underscore.
    for (const auto &[id, key] : cases) EXPECT_EQ(ConfigStore::_safeServerCacheKey(id), key) << id.toStdString();
    EXPECT_EQ(ConfigStore::serverBaseConfigPath(u" NL-1/Amsterdam "_s),
              u"C:\\ProgramData\\Corlix\\server-cache\\nl-1_amsterdam.base.conf"_s);
}

TEST_F(ConfigStoreTest, AutoKeyAndBlankTextTouchNothing) {
    // The auto key and whitespace-only text both skip the write, so no cache directory is created
    // and no external command runs.
    await(store.writeBaseConfigForServer(u"Auto"_s, u"[Interface]\n"_s));
    await(store.writeBaseConfigForServer(u"nl-1"_s, u"  \r\n\t"_s));
    EXPECT_EQ(await(store.readBaseConfigForServer(u" "_s)), std::nullopt);
    EXPECT_FALSE(exists(kServerCache));
    EXPECT_TRUE(runner.requests().isEmpty());
}

TEST_F(ConfigStoreTest, PerServerFilesRoundTrip) {
    await(store.writeBaseConfigForServer(u"NL-1"_s, u"[Interface]\nA = 1\n"_s));
    EXPECT_EQ(drive.readFile(kServerCache + u"\\nl-1.base.conf"_s), QByteArray("[Interface]\nA = 1\n"));
    EXPECT_EQ(await(store.readBaseConfigForServer(u"nl-1"_s)), u"[Interface]\nA = 1\n"_s);
    EXPECT_EQ(await(store.readBaseConfigForServer(u"de-1"_s)), std::nullopt);
}

TEST_F(ConfigStoreTest, BaseReadFallsBackToManaged) {
    // With neither base nor managed file present, nothing is read. Once the managed file exists it
    // serves as the base until a base of its own is written.
    EXPECT_EQ(await(store.readBaseConfig()), std::nullopt);
    drive.writeFile(kManaged, "managed text");
    EXPECT_EQ(await(store.readBaseConfig()), u"managed text"_s);
    await(store.writeBaseConfig(u"base text"_s));
    EXPECT_EQ(await(store.readBaseConfig()), u"base text"_s);
}

TEST_F(ConfigStoreTest, SeedingCopiesOnlyAManagedFileWithContent) {
    struct Case {
        std::optional<QByteArray> managed;
        std::optional<QByteArray> base;
        std::optional<QByteArray> baseAfter;
    };
    const QList<Case> cases{
        {QByteArray("\n[Interface]\nPrivateKey = k\n"), std::nullopt, QByteArray("\n[Interface]\nPrivateKey = k\n")},
        {QByteArray(" \r\n\t"), std::nullopt, std::nullopt},
        {QByteArray("managed"), QByteArray("base"), QByteArray("base")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    // Each case starts from an empty directory. Seeding copies the managed file byte for byte,
    // leading newline included, only when its content is not blank and no base exists yet; an
    // existing base stays as it was.
    for (const Case &c : cases) {
        QDir(drive.native(kCorlixDir)).removeRecursively();
        if (c.managed) drive.writeFile(kManaged, *c.managed);
        if (c.base) drive.writeFile(kBase, *c.base);
        await(store.ensureBaseSeededFromManagedIfMissing());
        EXPECT_EQ(exists(kBase), c.baseAfter.has_value());
        if (c.baseAfter) {
            EXPECT_EQ(drive.readFile(kBase), *c.baseAfter);
        }
    }
}

TEST_F(ConfigStoreTest, DeleteRemovesManagedAndBaseButKeepsServerFiles) {
    // Deleting when nothing exists must not fail. The second round shows that deletion takes the
    // managed and base files but leaves the server-cache file.
    await(store.deleteManagedConfig());
    EXPECT_FALSE(await(store.hasManagedConfig()));

    drive.writeFile(kManaged, "m");
    drive.writeFile(kBase, "b");
    drive.writeFile(kServerCache + u"\\nl-1.base.conf"_s, "s");
    EXPECT_TRUE(await(store.hasManagedConfig()));
    await(store.deleteManagedConfig());
    EXPECT_FALSE(await(store.hasManagedConfig()));
    EXPECT_FALSE(exists(kBase));
    EXPECT_TRUE(exists(kServerCache + u"\\nl-1.base.conf"_s));
}

TEST_F(ConfigStoreTest, EveryWriteIsPreparedBeforeAndAfter) {
    const QString dir = u"attrib "_s + kCorlixDir, dirAcl = u"icacls "_s + kCorlixDir;
    const QString file = u"attrib "_s + kManaged, fileAcl = u"icacls "_s + kManaged;

    await(store.writeManagedConfig(u"first"_s));
    // Before the first write only the directory exists to prepare, and after it both directory and
    // file are prepared. The second write, with the file already present, prepares both before and
    // after. The attrib call clears the hidden, system and read-only flags on the file.
    EXPECT_EQ(preparations(), (QStringList{dir, dirAcl, dir, dirAcl, file, fileAcl}));
    EXPECT_TRUE(runner.commandLines().contains(u"attrib -H -S -R C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s));

    runner.clear();
    await(store.writeManagedConfig(u"second"_s));
    EXPECT_EQ(preparations(), (QStringList{dir, dirAcl, file, fileAcl, dir, dirAcl, file, fileAcl}));
    EXPECT_EQ(drive.readFile(kManaged), QByteArray("second"));
}

TEST_F(ConfigStoreTest, RefusedWriteIsRetriedOnceAfterAclRepair) {
    struct Case {
        std::function<QCoro::Task<>(ConfigStore &)> write;
        QString path;
        QString logLine;
    };
    const QList<Case> cases{
        {[](ConfigStore &s) { return s.writeManagedConfig(u"new"_s); }, kManaged,
         u"config write retry path=C:\\ProgramData\\Corlix\\CorlixDev1.conf kind=managed"_s},
        {[](ConfigStore &s) { return s.writeBaseConfig(u"new"_s); }, kBase,
         u"config write retry path=C:\\ProgramData\\Corlix\\CorlixDev1.base.conf kind=base"_s},
        {[](ConfigStore &s) { return s.writeBaseConfigForServer(u"NL 1"_s, u"new"_s); }, kServerCache + u"\\nl_1.base.conf"_s,
         u"config write retry path=C:\\ProgramData\\Corlix\\server-cache\\nl_1.base.conf kind=server-base server=nl_1"_s},
    };
    // Each case blocks its target with a directory that the recursive repair removes, so the write
    // succeeds on its single retry and logs one retry line naming path and kind. The repair grants
    // full control over the whole tree to the user's SID, SYSTEM and Administrators.
    for (const Case &c : cases) {
        QDir(drive.native(kCorlixDir)).removeRecursively();
        blockWithDirectory(c.path, true);
        await(c.write(store));
        EXPECT_EQ(drive.readFile(c.path), QByteArray("new"));
        EXPECT_EQ(clientLog(), QStringList{c.logLine});
        EXPECT_TRUE(runner.commandLines().contains(
            u"icacls C:\\ProgramData\\Corlix /inheritance:e /grant *S-1-5-21-1-2-3-1001:(OI)(CI)(F) *S-1-5-18:(OI)(CI)(F) "
            "*S-1-5-32-544:(OI)(CI)(F) /T"_s));
    }
}

TEST_F(ConfigStoreTest, SecondRefusalReachesOnlyItsCaller) {
    // Here the repair cannot clear the blocker, so the retry fails too and ConfigFileSystemError
    // reaches this caller after one retry line. A following write to another file still works.
    blockWithDirectory(kManaged, false);
    EXPECT_THROW(await(store.writeManagedConfig(u"new"_s)), ConfigFileSystemError);
    EXPECT_EQ(clientLog().size(), 1);
    await(store.writeBaseConfig(u"base"_s));
    EXPECT_EQ(await(store.readBaseConfig()), u"base"_s);
}

TEST_F(ConfigStoreTest, SeedingThatCannotWriteIsSkipped) {
    drive.writeFile(kManaged, "[Interface]\n");
    blockWithDirectory(kBase, false);
    // Seeding also retries once, but a second failure is logged as skipped rather than thrown.
    await(store.ensureBaseSeededFromManagedIfMissing());
    EXPECT_EQ(clientLog(), (QStringList{u"config write retry path=C:\\ProgramData\\Corlix\\CorlixDev1.base.conf kind=base-seed"_s,
                                        u"config write skipped path=C:\\ProgramData\\Corlix\\CorlixDev1.base.conf kind=base-seed"_s}));
}

// A previous user's configuration in the machine-wide directory is none of this user's: not
// read, not deleted, and replaced only once the service removed it.
TEST_F(ConfigStoreTest, AnotherUsersConfigurationIsReplacedOnlyThroughTheService) {
    // Acting as another user needs root, so without it the test is skipped.
    if (!test::canActAsNobody()) GTEST_SKIP() << "needs root to act as another user";
    drive.writeFile(kManaged, "[Interface]\nPrivateKey = theirs\n");
    test::leaveAsOtherUsersFile(drive, kManaged);
    const test::AsNobody nobody;
    // While the file belongs to another user, reading, seeding and deleting all leave it
    // untouched, and a plain write throws.
    EXPECT_EQ(await(store.readBaseConfig()), std::nullopt);
    await(store.ensureBaseSeededFromManagedIfMissing());
    await(store.deleteManagedConfig());
    EXPECT_FALSE(exists(kBase));
    EXPECT_THROW(await(store.writeManagedConfig(u"mine"_s)), ConfigFileSystemError) << "without the service it stays theirs";

    // With the service helper present, the write asks it once to remove the file, then writes a
    // new file owned by the current user.
    const test::ServiceFileRemoval service;
    await(store.writeManagedConfig(u"mine"_s));
    EXPECT_EQ(service.asked, QStringList{kManaged});
    EXPECT_EQ(drive.readFile(kManaged), QByteArray("mine"));
    EXPECT_EQ(QFileInfo(drive.native(kManaged)).ownerId(), test::kNobody);
}

// Holds every process for `delay`, so operations really overlap unless something orders them.
class DelayingRunner : public ProcessRunner {
public:
    std::chrono::milliseconds delay{0};

    // Each process waits out the delay and then exits with 0, whatever it was asked to run.
    QCoro::Task<ProcessResult> run(ProcessRequest) override {
        const auto wait = delay;
        co_await QCoro::sleepFor(wait);
        co_return ProcessResult::exited(0);
    }

private:
    Override _override{*this};
};

// The throw happens inside the coroutine body, so the error surfaces only when the task is
// awaited; the co_return is what makes the function a coroutine.
QCoro::Task<> failingOperation() {
    throw ConfigFileSystemError("refused");
    co_return;
}

TEST(ConfigStoreChain, OperationsOfAllInstancesRunInRequestOrder) {
    test::TempDrive drive;
    DelayingRunner runner;
    ConfigStore first, second;

    // The first write starts while processes take 40 ms, and the delay then drops to zero for
    // every later call. If operations across both instances were not queued in request order, the
    // failing operation, the second write or the read would finish first. Instead each failure
    // stays with its own task, and the read sees "two".
    runner.delay = 40ms;  // the first write stalls in its preparation...
    auto slowWrite = first.writeManagedConfig(u"one"_s);
    runner.delay = 0ms;  // ...while everything after it would race ahead
    auto failing = ConfigStore::_runConfigIo<void>(failingOperation);
    auto fastWrite = second.writeManagedConfig(u"two"_s);
    auto read = first.readBaseConfig();

    await(std::move(slowWrite));
    EXPECT_THROW(await(std::move(failing)), ConfigFileSystemError);
    await(std::move(fastWrite));
    EXPECT_EQ(await(std::move(read)), u"two"_s);
    EXPECT_EQ(drive.readFile(kManaged), QByteArray("two"));
}

}  // namespace
}  // namespace vantrel
