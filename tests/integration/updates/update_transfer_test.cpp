// The update download against a hostile or failing update server: bodies far larger than an
// installer (announced or not, with or without chunks), a server that stops sending, broken
// connections and refusals. Each ends with its own Russian message, in bounded memory, and
// leaves nothing in the download directory.

#include "app/updates/update_transfer.h"
#include "app/api/auth_messages.h"
#include "tests/integration/updates/download_test_bed.h"
#include "tests/support/resource_usage.h"

#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScriptedAnswer;

constexpr qint64 kEightGiB = 8LL * 1024 * 1024 * 1024;
constexpr qint64 kMiB = 1024 * 1024;
const QString kLargerThanAnnounced = u"Сервер обновлений прислал файл больше заявленного. Установка остановлена."_s;
const QString kLargerThanAnyInstaller = u"Файл обновления больше 512 МБ. Установка остановлена."_s;

QByteArray okHead(const QByteArray &fields) {
    return "HTTP/1.1 200 OK\r\n" + fields + "Connection: close\r\n\r\n";
}

class UpdateTransferTest : public ::testing::Test {
protected:
    // Downloads `manifest` through the shell's run and waits for its end.
    void install(const VantrelUpdateManifest &manifest) {
        ASSERT_TRUE(t.run().start(manifest));
        ASSERT_TRUE(t.waitFor([&] { return !t.run().running(); }, 180000)) << "a generous outer limit";
    }

    test::DownloadTestBed t;
};

// The server offers 8 GiB; the client takes at most what the manifest names or, without a
// length there, what any installer could be, writes it to disk as it arrives and never holds
// it in memory.
TEST_F(UpdateTransferTest, AnInstallerBeyondItsLimitIsRefusedInBoundedMemory) {
    struct Case {
        const char *name;
        QByteArray fields;  // of the head
        bool chunked;
        std::optional<qint64> manifestSize;
        QString error;
    };
    const Case cases[] = {
        {"8 GiB announced", "Content-Length: " + QByteArray::number(kEightGiB) + "\r\n", false, std::nullopt, kLargerThanAnyInstaller},
        {"8 GiB without a length", "", false, std::nullopt, kLargerThanAnyInstaller},
        {"8 GiB in chunks, more than the manifest names", "Transfer-Encoding: chunked\r\n", true, 2 * kMiB, kLargerThanAnnounced},
        {"a length beyond the manifest's", "Content-Length: " + QByteArray::number(3 * kMiB) + "\r\n", false, 2 * kMiB,
         kLargerThanAnnounced},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t.server.answer(test::DownloadTestBed::kPath, ScriptedAnswer::streamed(okHead(c.fields), kEightGiB, c.chunked), 1);
        test::ResidentMemory::resetPeak();
        const qint64 start = test::ResidentMemory::currentKiB();

        install(t.offer("the real installer", c.manifestSize));

        EXPECT_EQ(t.run().error(), c.error);
        const qint64 grownKiB = test::ResidentMemory::peakKiB() - start;
        EXPECT_LT(grownKiB, 100 * 1024) << "resident memory above the start, KiB";
        std::cout << c.name << ": peak " << grownKiB / 1024 << " MiB above the start" << std::endl;
        EXPECT_EQ(t.downloadedFiles(), QStringList()) << "nothing left on disk";
        EXPECT_EQ(t.startRecord(), QString()) << "nothing started";
    }
}

// A server that stops sending ends the download after 30 s without a byte, on the shell's
// clock; the part that came is deleted.
TEST_F(UpdateTransferTest, AStalledDownloadEndsAfterThirtySecondsWithoutAByte) {
    const QByteArray installer = test::DownloadTestBed::installerScript(2 * kMiB);
    // Held at the very byte that first reads "1.0 из 2.0 МБ": once the screen shows it,
    // every byte the server sends has arrived, and no late piece restarts the clock.
    const QString heldText = u"Скачивание: 1.0 из 2.0 МБ"_s;
    qsizetype heldAt = kMiB;
    while (updateProgressText(heldAt - 1, installer.size()) == heldText) --heldAt;
    t.server.answer(test::DownloadTestBed::kPath, ScriptedAnswer::held(200, installer, heldAt));
    ASSERT_TRUE(t.run().start(t.offer(installer)));
    ASSERT_TRUE(t.waitFor([&] { return t.run().status() == heldText; }));

    t.bed.clock->advance(29s);
    QTest::qWait(20);
    EXPECT_TRUE(t.run().running()) << "29 s without a byte is no stall yet";
    t.bed.clock->advance(1s);
    ASSERT_TRUE(t.waitFor([&] { return !t.run().running(); }));
    EXPECT_EQ(t.run().error(), u"Скачивание обновления остановилось: сервер уже 30 секунд ничего не присылает. Попробуй ещё раз позже."_s);
    EXPECT_EQ(t.downloadedFiles(), QStringList());
}

// Network failures read as the API's own message about the network; the update server's
// refusal is its own, never a sign-in message; a file that cannot be written is a disk
// problem.
TEST_F(UpdateTransferTest, FailuresReadInTheirOwnWords) {
    const QByteArray installer = test::DownloadTestBed::installerScript(200000);
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        QString error;
        bool plantDirectory = false;  // where the partial file goes
    };
    const Case cases[] = {
        {"cut mid-body", ScriptedAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + installer.left(50000)),
         serverUnreachableMessage()},
        {"reset", ScriptedAnswer::reset(), serverUnreachableMessage()},
        {"chunks broken", ScriptedAnswer::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"), serverUnreachableMessage()},
        {"401", ScriptedAnswer::json(401, R"({"detail":"unauthorized"})"), u"Сервер обновлений вернул HTTP 401."_s},
        {"the partial file's place is taken", ScriptedAnswer::json(200, installer),
         u"Не удалось сохранить обновление на диск. Проверь, хватает ли места, и попробуй ещё раз."_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t.server.answer(test::DownloadTestBed::kPath, c.answer, 1);
        const QString partial = t.downloads() + u"/Vantrel_Setup_0.2.40.exe.download"_s;
        if (c.plantDirectory) {
            ASSERT_TRUE(QDir().mkpath(partial + u"/inside"_s));
        }

        install(t.offer(installer));

        EXPECT_EQ(t.run().error(), c.error);
        if (c.plantDirectory) QDir(partial).removeRecursively();
        EXPECT_EQ(t.downloadedFiles(), QStringList());
    }
    EXPECT_EQ(t.startRecord(), QString());
}

}  // namespace
}  // namespace vantrel
