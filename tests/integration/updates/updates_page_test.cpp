// The updates page against the development service: the manifest shown, a published update
// downloaded with progress, verified and started by the cmd stand-in, a verified file used
// again, refusals that leave nothing behind, a download directory no other user can write to,
// and a download the server cuts off.

#include "app/updates/updates_page_state.h"
#include "tests/integration/updates/update_test_bed.h"
#include "tests/support/scripted_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Every progress fraction and status line the page showed, in order.
struct PageWatch {
    // The connection's context is the page, so it lasts as long as the page does. The watch itself
    // must stay in scope while the page still emits, because the lambda writes through this.
    explicit PageWatch(UpdatesPageState &page) {
        QObject::connect(&page, &UpdatesPageState::viewChanged, &page, [this, &page] {
            // Only changes are kept: a run of equal fractions such as 0.25, 0.25, 0.5 is recorded
            // as 0.25, 0.5. A value that comes back after another one is recorded again.
            if (page.hasProgress() && (progress.isEmpty() || progress.last() != page.progress())) progress << page.progress();
            // Empty status lines are skipped and equal lines in a row collapse to one, so statuses
            // holds each shown text once per appearance.
            if (!page.status().isEmpty() && (statuses.isEmpty() || statuses.last() != page.status())) statuses << page.status();
        });
    }
    QList<double> progress;
    QStringList statuses;
};

class UpdatesPageTest : public ::testing::Test {
protected:
    // Waits up to 15 s for loading to end. A failed wait only marks the test failed, and the page
    // is still returned, so the caller's own asserts report what state it is in.
    std::unique_ptr<UpdatesPageState> openPage(std::optional<VantrelUpdateManifest> manifest = std::nullopt) {
        auto page = std::make_unique<UpdatesPageState>(t.context, std::move(manifest), false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 15000));
        return page;
    }
    // busy stays set through download, digest check and start, so returning here means the whole
    // attempt has ended, whether it succeeded or failed.
    void install(UpdatesPageState &page) {
        page.downloadAndInstall();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.busy(); }, 30000));
    }
    // Every call prepends the publish-update operation, so arguments holds only its options, e.g.
    // {"--version", "0.2.40"}.
    void publish(const QStringList &arguments) { t.service.op(QStringList{u"publish-update"_s} + arguments); }

    test::UpdateTestBed t;
};

// Nothing is published, so the manifest names the app's own version and the page must report it as
// current.
TEST_F(UpdatesPageTest, WithoutAnUpdateTheServerVersionIsMarkedFine) {
    const auto page = openPage();
    ASSERT_TRUE(page->hasManifest()) << page->loadError().toStdString();
    EXPECT_FALSE(page->updateOffered());
    EXPECT_EQ(page->headerTitle(), u"Версия актуальна"_s);
    EXPECT_EQ(page->headerSubtitle(), u"Vantrel проверил сервер обновлений."_s);
    EXPECT_EQ(page->serverVersion(), page->appVersion());
    EXPECT_TRUE(page->updateCurrent()) << "the line of the server's version";
    EXPECT_TRUE(page->digestReceived());
}

// The installer is 3 * 1024 * 1024 bytes. The progress text shows it as 3.0 МБ, so the unit
// divides by 1024 * 1024.
TEST_F(UpdatesPageTest, APublishedUpdateIsDownloadedWithProgressVerifiedAndStarted) {
    const QString installer = t.service.writeInstaller(u"0.2.40"_s, 3 * 1024 * 1024);
    // Sent in paced pieces: the page shows progress while the body arrives, however fast the machine.
    publish({u"--version"_s, u"0.2.40"_s, u"--file"_s, installer, u"--changelog"_s, u"Быстрее подключение"_s, u"--pieces"_s, u"4"_s,
             u"--pause-ms"_s, u"250"_s});
    const auto page = openPage();
    ASSERT_TRUE(page->updateOffered());
    EXPECT_EQ(page->headerTitle(), u"Есть новая версия"_s);
    EXPECT_FALSE(page->updateCurrent());
    EXPECT_EQ(page->changelog(), QStringList{u"Быстрее подключение"_s});
    // Asserted, not expected: install would otherwise wait on a page that never becomes busy and
    // check nothing.
    ASSERT_TRUE(page->installEnabled());

    // Attached before install, so the very first status of the attempt is recorded.
    PageWatch watch(*page);
    install(*page);

    EXPECT_EQ(page->installError(), QString());
    EXPECT_EQ(page->status(), u"Установщик запущен."_s);
    EXPECT_FALSE(page->hasProgress()) << "cleared at the end";
    // The body is sent in four pieces with pauses between them, which gives at least two distinct
    // fractions before the final 1.0.
    ASSERT_GE(watch.progress.size(), 2) << "progress while the body arrives";
    EXPECT_DOUBLE_EQ(watch.progress.last(), 1.0);
    EXPECT_EQ(watch.statuses.first(), u"Подготовка обновления для Windows..."_s);
    EXPECT_TRUE(watch.statuses.contains(u"Скачивание: 3.0 из 3.0 МБ"_s)) << watch.statuses.join(u" | "_s).toStdString();
    EXPECT_TRUE(watch.statuses.contains(u"Проверка файла обновления..."_s));
    EXPECT_TRUE(watch.statuses.contains(u"Файл скачан. Запускаю установку..."_s));

    const QString target = t.downloads() + u"/Vantrel_Setup_0.2.40.exe"_s;
    EXPECT_EQ(t.downloadedFiles(), QStringList{u"Vantrel_Setup_0.2.40.exe"_s}) << "kept under its safe name, nothing partial";
    EXPECT_TRUE(
        t.startRecord().contains(u"start target="_s + _updateDownloadDirectory() + u"\\Vantrel_Setup_0.2.40.exe via=/bin/sh pid="_s))
        << t.startRecord().toStdString();
    // The installer runs apart from the page, so its log is polled for up to 5 s instead of being
    // read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.installerLog() == u"installed 0.2.40\n"_s; }, 5000)) << "the installer ran";

    // A second start uses the verified file without a new transfer.
    const qsizetype downloads = t.service.requestLog().filter(u"/downloads/"_s).size();
    // A fresh watch, so statuses and progress from the first attempt cannot satisfy the checks of
    // the second.
    PageWatch again(*page);
    install(*page);
    EXPECT_EQ(page->status(), u"Установщик запущен."_s);
    EXPECT_TRUE(again.statuses.contains(u"Update file is already downloaded. Starting installer..."_s));
    EXPECT_TRUE(again.progress.isEmpty());
    EXPECT_EQ(t.service.requestLog().filter(u"/downloads/"_s).size(), downloads);
    EXPECT_EQ(t.startRecord().count(u" via=/bin/sh"_s), 2);

    // Half an hour after a start, installers older than ten minutes go.
    QFile installed(target);
    ASSERT_TRUE(installed.open(QIODevice::ReadWrite));
    ASSERT_TRUE(installed.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-601), QFileDevice::FileModificationTime));
    installed.close();
    // The half hour runs on the test clock: 1799 s is one second short, and the 50 ms wait lets
    // any due timer run. The file must still be there.
    t.bed.clock->advance(1799s);
    QTest::qWait(50);
    EXPECT_EQ(t.downloadedFiles().size(), 1);
    // 1800 s is reached, and the cleanup is polled for up to 2 s.
    t.bed.clock->advance(1s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.downloadedFiles().isEmpty(); }, 2000));
}

TEST_F(UpdatesPageTest, AnUnverifiedDownloadIsRefusedAndLeavesNothing) {
    struct Case {
        const char *name;
        QString sha256;
        QString error;
    };
    // QString(64, u'a') has the length of a hex SHA256 but does not match the file. QString()
    // publishes no digest at all.
    const Case cases[] = {
        {"a wrong digest", QString(64, u'a'), u"SHA256 обновления не совпал. Установка остановлена."_s},
        {"no digest", QString(), u"Сервер не прислал SHA256 обновления. Установка остановлена."_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        publish({u"--version"_s, u"0.2.41"_s, u"--sha256"_s, row.sha256});
        const auto page = openPage();
        ASSERT_TRUE(page->updateOffered());
        // digestReceived follows whether the published manifest carried a non-empty digest.
        EXPECT_EQ(page->digestReceived(), !row.sha256.isEmpty());
        install(*page);
        EXPECT_EQ(page->installError(), row.error);
        // After a refusal the button shows its normal label and stays enabled for a retry.
        EXPECT_EQ(page->installButtonText(), u"Обновить Vantrel"_s);
        EXPECT_TRUE(page->installEnabled()) << "a new attempt may follow";
        EXPECT_EQ(t.downloadedFiles(), QStringList()) << "neither the installer nor its partial file";
        EXPECT_EQ(t.startRecord(), QString()) << "nothing started";
    }
}

TEST_F(UpdatesPageTest, RefusalsBeforeAnyTransfer) {
    struct Case {
        const char *name;
        QString platform;
        QString url;
        QString error;
    };
    const Case cases[] = {
        {"another platform", u"android"_s, u"https://127.0.0.1:1/Setup.exe"_s,
         u"Update manifest is for android, but this device is Windows."_s},
        {"not an installer", u"windows"_s, u"https://127.0.0.1:1/get.php?file=Setup.exe"_s,
         u"Сервер отдал файл не для Windows. Ожидался .exe."_s},
        {"another scheme", u"windows"_s, u"ftp://127.0.0.1/Setup.exe"_s, u"Некорректная ссылка обновления."_s},
        {"HTTP status", u"windows"_s, t.service.baseUrl() + u"/downloads/Missing.exe"_s, u"Сервер обновлений вернул HTTP 404."_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        VantrelUpdateManifest manifest;
        manifest.platform = row.platform;
        manifest.latestVersion = u"0.2.40"_s;
        manifest.updateAvailable = true;
        manifest.downloadUrl = row.url;
        // Each manifest carries a digest of the right length, so none of the refusals comes from a
        // missing digest.
        manifest.sha256 = QString(64, u'a');
        const auto page = openPage(manifest);
        install(*page);
        EXPECT_EQ(page->installError(), row.error);
        EXPECT_EQ(t.downloadedFiles(), QStringList());
    }
    EXPECT_EQ(t.startRecord(), QString());
}

// The installer lies where no other user can write between its digest check and its start: a
// download directory that is a link or another user's is not used, and one of this user's
// that every user could write to is closed before it is.
TEST_F(UpdatesPageTest, TheInstallerIsKeptWhereNoOtherUserCanWrite) {
    publish({u"--version"_s, u"0.2.40"_s, u"--file"_s, t.service.writeInstaller(u"0.2.40"_s, 64 * 1024)});
    const QString elsewhere = QDir(t.temp.path()).filePath(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // Encoded once for the POSIX chown and chmod calls below.
    const QByteArray downloads = QFile::encodeName(t.downloads());
    // Each refusal must show the disk message and start nothing.
    const auto refused = [&](const char *what) {
        SCOPED_TRACE(what);
        const auto page = openPage();
        install(*page);
        EXPECT_EQ(page->installError(), u"Не удалось сохранить обновление на диск. Проверь, хватает ли места, и попробуй ещё раз."_s);
        EXPECT_EQ(t.startRecord(), QString());
    };

    // QFile::link fails if the path already exists, so the download directory must not exist yet
    // when this runs.
    ASSERT_TRUE(QFile::link(elsewhere, t.downloads()));
    refused("a link");
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing written where the link leads";
    // Removes the link itself, not where it leads, and frees the path for a real directory.
    ASSERT_TRUE(QFile::remove(t.downloads()));

    ASSERT_TRUE(QDir().mkpath(t.downloads()));
    // Only root can give the directory to another user. Elsewhere this case is skipped, and
    // ownership is handed back to root after it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(downloads.constData(), 65533, 65533), 0);
        refused("another user's directory");
        ASSERT_EQ(::chown(downloads.constData(), 0, 0), 0);
    }

    // World-writable but owned by this user: the download must go ahead and close the directory
    // first.
    ASSERT_EQ(::chmod(downloads.constData(), 0777), 0);
    const auto page = openPage();
    install(*page);
    EXPECT_EQ(page->status(), u"Установщик запущен."_s) << page->installError().toStdString();
    // Masking with 0x0077 keeps only the group and other bits of QFileDevice::Permissions, and all
    // of them must be clear.
    EXPECT_EQ(QFileInfo(t.downloads()).permissions() & 0x0077, QFileDevice::Permissions()) << "nothing for group or others";
}

TEST_F(UpdatesPageTest, ADownloadCutOffMidwayLeavesNoInstallerAndShowsTheError) {
    // A server separate from the service, using the service's TLS identity. Its answer announces
    // 200000 bytes but sends only 50000 and then ends.
    test::ScriptedHttpServer server(0, t.service.tls());
    server.answer("/Setup.exe", test::ScriptedAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + QByteArray(50000, 'x')));
    VantrelUpdateManifest manifest;
    manifest.latestVersion = u"0.2.40"_s;
    manifest.updateAvailable = true;
    manifest.downloadUrl = server.baseUrl() + u"/Setup.exe"_s;
    // The digest is that of the full 200000 bytes, so only the cut-off can make this download
    // fail, never a wrong digest.
    manifest.sha256 = QString::fromLatin1(QCryptographicHash::hash(QByteArray(200000, 'x'), QCryptographicHash::Sha256).toHex());
    const auto page = openPage(manifest);
    PageWatch watch(*page);

    install(*page);

    EXPECT_FALSE(page->installError().isEmpty());
    EXPECT_NE(page->status(), u"Установщик запущен."_s);
    // The 50000 bytes that did arrive must have moved the progress at least once.
    EXPECT_FALSE(watch.progress.isEmpty()) << "the part that arrived was shown";
    EXPECT_FALSE(t.downloadedFiles().contains(u"Setup.exe"_s)) << t.downloadedFiles().join(u", "_s).toStdString();
    EXPECT_EQ(t.startRecord(), QString());
    // The exact text is not asserted here, so it is printed for the log.
    std::cout << "cut-off download shows: " << page->installError().toStdString() << std::endl;
}

}  // namespace
}  // namespace vantrel
