#include "app/servers/config_store.h"

#include "tests/support/await.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <QCoroTimer>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::await;
using namespace std::chrono_literals;

const QString kCorlixDir = QStringLiteral("C:\\ProgramData\\Corlix");
const QString kManaged = QStringLiteral("C:\\ProgramData\\Corlix\\CorlixDev1.conf");
const QString kBase = QStringLiteral("C:\\ProgramData\\Corlix\\CorlixDev1.base.conf");
const QString kServerCache = QStringLiteral("C:\\ProgramData\\Corlix\\server-cache");

class ConfigStoreTest : public ::testing::Test {
protected:
    ConfigStoreTest() {
        runner.answer(QStringLiteral("whoami"), ProcessResult::exited(0, QStringLiteral("\"pc\\ann\",\"S-1-5-21-1-2-3-1001\"\r\n")));
    }

    bool exists(const QString &windowsPath) const { return QFileInfo::exists(drive.native(windowsPath)); }

    // Messages of the client log, without the time stamp.
    QStringList clientLog() const {
        static const QRegularExpression line(QStringLiteral("^\\[[^\\]]+\\] UI (.*)$"));
        QStringList messages;
        for (const QString &text :
             QString::fromUtf8(drive.readFile(kCorlixDir + QStringLiteral("\\auth.log"))).split(u'\n', Qt::SkipEmptyParts)) {
            messages << line.match(text).captured(1);
        }
        return messages;
    }

    // Blocks a file with a directory of the same name; the ACL repair clears it when `repairFixes`.
    void blockWithDirectory(const QString &windowsPath, bool repairFixes) {
        drive.makeDirectory(windowsPath + QStringLiteral("\\in-the-way"));
        if (!repairFixes) return;
        runner.answerWith([this, windowsPath](const ProcessRequest &request) -> std::optional<ProcessResult> {
            if (request.program == QStringLiteral("icacls") && request.arguments.contains(QStringLiteral("/T"))) {
                QDir(drive.native(windowsPath)).removeRecursively();
            }
            return std::nullopt;
        });
    }

    // attrib and icacls calls as "<tool> <path>", in order.
    QStringList preparations() const {
        QStringList steps;
        for (const ProcessRequest &request : runner.requests()) {
            if (request.program == QStringLiteral("attrib")) steps << QStringLiteral("attrib ") + request.arguments.last();
            if (request.program == QStringLiteral("icacls")) steps << QStringLiteral("icacls ") + request.arguments.first();
        }
        return steps;
    }

    test::TempDrive drive;
    test::ScriptedProcessRunner runner;
    ConfigStore store;
};

TEST_F(ConfigStoreTest, ServerKeysAndPaths) {
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral(" NL-1/Amsterdam "), QStringLiteral("nl-1_amsterdam")},
        {QStringLiteral("Москва"), QStringLiteral("_")},
        {QStringLiteral("de.fra_2"), QStringLiteral("de.fra_2")},
        {QStringLiteral("a  b//c"), QStringLiteral("a_b_c")},
        {QString(), QStringLiteral("auto")},
        {QStringLiteral("   "), QStringLiteral("auto")},
        {QStringLiteral("Auto"), QStringLiteral("auto")},
    };
    for (const auto &[id, key] : cases) EXPECT_EQ(ConfigStore::_safeServerCacheKey(id), key) << id.toStdString();
    EXPECT_EQ(ConfigStore::serverBaseConfigPath(QStringLiteral(" NL-1/Amsterdam ")),
              QStringLiteral("C:\\ProgramData\\Corlix\\server-cache\\nl-1_amsterdam.base.conf"));
}

TEST_F(ConfigStoreTest, AutoKeyAndBlankTextTouchNothing) {
    await(store.writeBaseConfigForServer(QStringLiteral("Auto"), QStringLiteral("[Interface]\n")));
    await(store.writeBaseConfigForServer(QStringLiteral("nl-1"), QStringLiteral("  \r\n\t")));
    EXPECT_EQ(await(store.readBaseConfigForServer(QStringLiteral(" "))), std::nullopt);
    EXPECT_FALSE(exists(kServerCache));
    EXPECT_TRUE(runner.requests().isEmpty());
}

TEST_F(ConfigStoreTest, PerServerFilesRoundTrip) {
    await(store.writeBaseConfigForServer(QStringLiteral("NL-1"), QStringLiteral("[Interface]\nA = 1\n")));
    EXPECT_EQ(drive.readFile(kServerCache + QStringLiteral("\\nl-1.base.conf")), QByteArray("[Interface]\nA = 1\n"));
    EXPECT_EQ(await(store.readBaseConfigForServer(QStringLiteral("nl-1"))), QStringLiteral("[Interface]\nA = 1\n"));
    EXPECT_EQ(await(store.readBaseConfigForServer(QStringLiteral("de-1"))), std::nullopt);
}

TEST_F(ConfigStoreTest, BaseReadFallsBackToManaged) {
    EXPECT_EQ(await(store.readBaseConfig()), std::nullopt);
    drive.writeFile(kManaged, "managed text");
    EXPECT_EQ(await(store.readBaseConfig()), QStringLiteral("managed text"));
    await(store.writeBaseConfig(QStringLiteral("base text")));
    EXPECT_EQ(await(store.readBaseConfig()), QStringLiteral("base text"));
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
    await(store.deleteManagedConfig());
    EXPECT_FALSE(await(store.hasManagedConfig()));

    drive.writeFile(kManaged, "m");
    drive.writeFile(kBase, "b");
    drive.writeFile(kServerCache + QStringLiteral("\\nl-1.base.conf"), "s");
    EXPECT_TRUE(await(store.hasManagedConfig()));
    await(store.deleteManagedConfig());
    EXPECT_FALSE(await(store.hasManagedConfig()));
    EXPECT_FALSE(exists(kBase));
    EXPECT_TRUE(exists(kServerCache + QStringLiteral("\\nl-1.base.conf")));
}

TEST_F(ConfigStoreTest, EveryWriteIsPreparedBeforeAndAfter) {
    const QString dir = QStringLiteral("attrib ") + kCorlixDir, dirAcl = QStringLiteral("icacls ") + kCorlixDir;
    const QString file = QStringLiteral("attrib ") + kManaged, fileAcl = QStringLiteral("icacls ") + kManaged;

    await(store.writeManagedConfig(QStringLiteral("first")));
    EXPECT_EQ(preparations(), (QStringList{dir, dirAcl, dir, dirAcl, file, fileAcl}));
    EXPECT_TRUE(runner.commandLines().contains(QStringLiteral("attrib -H -S -R C:\\ProgramData\\Corlix\\CorlixDev1.conf")));

    runner.clear();
    await(store.writeManagedConfig(QStringLiteral("second")));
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
        {[](ConfigStore &s) { return s.writeManagedConfig(QStringLiteral("new")); }, kManaged,
         QStringLiteral("config write retry path=C:\\ProgramData\\Corlix\\CorlixDev1.conf kind=managed")},
        {[](ConfigStore &s) { return s.writeBaseConfig(QStringLiteral("new")); }, kBase,
         QStringLiteral("config write retry path=C:\\ProgramData\\Corlix\\CorlixDev1.base.conf kind=base")},
        {[](ConfigStore &s) { return s.writeBaseConfigForServer(QStringLiteral("NL 1"), QStringLiteral("new")); },
         kServerCache + QStringLiteral("\\nl_1.base.conf"),
         QStringLiteral("config write retry path=C:\\ProgramData\\Corlix\\server-cache\\nl_1.base.conf kind=server-base server=nl_1")},
    };
    for (const Case &c : cases) {
        QDir(drive.native(kCorlixDir)).removeRecursively();
        blockWithDirectory(c.path, true);
        await(c.write(store));
        EXPECT_EQ(drive.readFile(c.path), QByteArray("new"));
        EXPECT_EQ(clientLog(), QStringList{c.logLine});
        EXPECT_TRUE(runner.commandLines().contains(
            QStringLiteral("icacls C:\\ProgramData\\Corlix /inheritance:e /grant *S-1-5-21-1-2-3-1001:(OI)(CI)(F) *S-1-5-18:(OI)(CI)(F) "
                           "*S-1-5-32-544:(OI)(CI)(F) /T")));
    }
}

TEST_F(ConfigStoreTest, SecondRefusalReachesOnlyItsCaller) {
    blockWithDirectory(kManaged, false);
    EXPECT_THROW(await(store.writeManagedConfig(QStringLiteral("new"))), ConfigFileSystemError);
    EXPECT_EQ(clientLog().size(), 1);
    await(store.writeBaseConfig(QStringLiteral("base")));
    EXPECT_EQ(await(store.readBaseConfig()), QStringLiteral("base"));
}

TEST_F(ConfigStoreTest, SeedingThatCannotWriteIsSkipped) {
    drive.writeFile(kManaged, "[Interface]\n");
    blockWithDirectory(kBase, false);
    await(store.ensureBaseSeededFromManagedIfMissing());
    EXPECT_EQ(clientLog(),
              (QStringList{QStringLiteral("config write retry path=C:\\ProgramData\\Corlix\\CorlixDev1.base.conf kind=base-seed"),
                           QStringLiteral("config write skipped path=C:\\ProgramData\\Corlix\\CorlixDev1.base.conf kind=base-seed")}));
}

// Holds every process for `delay`, so operations really overlap unless something orders them.
class DelayingRunner : public ProcessRunner {
public:
    std::chrono::milliseconds delay{0};

    QCoro::Task<ProcessResult> run(ProcessRequest) override {
        const auto wait = delay;
        co_await QCoro::sleepFor(wait);
        co_return ProcessResult::exited(0);
    }

private:
    Override _override{*this};
};

QCoro::Task<> failingOperation() {
    throw ConfigFileSystemError("refused");
    co_return;
}

TEST(ConfigStoreChain, OperationsOfAllInstancesRunInRequestOrder) {
    test::TempDrive drive;
    DelayingRunner runner;
    ConfigStore first, second;

    runner.delay = 40ms;  // the first write stalls in its preparation...
    auto slowWrite = first.writeManagedConfig(QStringLiteral("one"));
    runner.delay = 0ms;  // ...while everything after it would race ahead
    auto failing = ConfigStore::_runConfigIo<void>(failingOperation);
    auto fastWrite = second.writeManagedConfig(QStringLiteral("two"));
    auto read = first.readBaseConfig();

    await(std::move(slowWrite));
    EXPECT_THROW(await(std::move(failing)), ConfigFileSystemError);
    await(std::move(fastWrite));
    EXPECT_EQ(await(std::move(read)), QStringLiteral("two"));
    EXPECT_EQ(drive.readFile(kManaged), QByteArray("two"));
}

}  // namespace
}  // namespace vantrel
