// The download directory's files: the safe file name, the installer test, the reuse of a
// verified file and the cleaning by kind and age.

#include "app/updates/update_files.h"
#include "app/updates/update_download.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The name is the URL path's last segment, percent-decoded, with the query ignored and case kept.
// Runs of spaces, slashes and non-ASCII letters become one underscore, and the ends are trimmed.
// So "a%2F..%2Fb%20%20c.exe" decodes to "a/../b  c.exe" and gives "a_.._b_c.exe", which has no
// separator left. A last segment without .exe, or no segment at all, gives the fixed fallback
// name.
TEST(UpdateFiles, SafeFileNameOfTheUrl) {
    struct Case {
        const char *url;
        const char *name;
    };
    const Case cases[] = {
        {"https://u.example/dl/Setup%201.2.exe", "Setup_1.2.exe"},
        {"https://u.example/dl/Vantrel_Setup_0.2.40.exe?token=1", "Vantrel_Setup_0.2.40.exe"},
        {"https://u.example/dl/SETUP.EXE", "SETUP.EXE"},
        {"https://u.example/dl/a%2F..%2Fb%20%20c.exe", "a_.._b_c.exe"},
        {"https://u.example/dl/%20spaced.exe%20", "spaced.exe"},
        {"https://u.example/dl/%D1%84%D0%B0%D0%B9%D0%BB.exe", "_.exe"},
        {"https://u.example/get.php?file=setup.exe", "Vantrel_Update.exe"},
        {"https://u.example/", "Vantrel_Update.exe"},
        {"https://u.example", "Vantrel_Update.exe"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(_safeUpdateFileName(QUrl(QString::fromUtf8(row.url))), QString::fromUtf8(row.name));
    }
}

// Only the URL path is checked, case-insensitively, for a .exe ending. The query does not count,
// and the scheme is not checked (ftp passes). An empty URL is false.
TEST(UpdateFiles, OnlyAnExePathLooksLikeAnInstaller) {
    struct Case {
        const char *url;
        bool installer;
    };
    const Case cases[] = {
        {"https://u.example/Setup.exe", true},
        {"https://u.example/Setup.EXE", true},
        {"https://u.example/Setup.exe?x=1", true},
        {"https://u.example/download.php?file=Setup.exe", false},
        {"https://u.example/Setup.apk", false},
        {"ftp://u.example/Setup.exe", true},
        {"", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(_downloadLooksPlatformSpecific(QString::fromUtf8(row.url)), row.installer);
    }
}

TEST(UpdateFiles, ProgressInMegabytesWithOneDecimal) {
    // Byte counts are divided by 1048576 and shown with one decimal: 1572864 gives 1.5 and 3145728
    // gives 3.0. 1000 bytes also shows as 0.0.
    EXPECT_EQ(updateProgressText(1572864, 3145728), u"Скачивание: 1.5 из 3.0 МБ"_s);
    EXPECT_EQ(updateProgressText(0, 1000), u"Скачивание: 0.0 из 0.0 МБ"_s);
}

// Each test gets its own temporary directory, removed with it.
class UpdateDirectory : public ::testing::Test {
protected:
    QString path(const QString &name) const { return QDir(directory.path()).filePath(name); }
    // Writes the bytes, then moves the modification time back by age to simulate an older file.
    void put(const QString &name, const QByteArray &bytes, std::chrono::seconds age = 0s) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush();  // a later write would stamp the file again
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age.count()), QFileDevice::FileModificationTime);
    }
    // Files only, sorted by name, so the sub.exe directory never appears.
    QStringList names() const { return QDir(directory.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir directory;
};

TEST_F(UpdateDirectory, CleaningByKindAgeAndKeptPaths) {
    struct Case {
        const char *name;
        std::chrono::seconds minAge;
        bool keepAndTemp;
        QStringList left;
    };
    const Case cases[] = {
        {"no minimum age: every installer and partial file goes", 0s, false, {u"notes.txt"_s, u"setup.msi"_s}},
        {"12 hours: only the older ones go", 43200s, false, {u"fresh.download"_s, u"fresh.exe"_s, u"notes.txt"_s, u"setup.msi"_s}},
        {"the running download's paths stay", 0s, true, {u"Keep.exe"_s, u"Keep.exe.download"_s, u"notes.txt"_s, u"setup.msi"_s}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row left so each row starts from the same nine files.
        for (const QString &name : names()) QFile::remove(path(name));
        put(u"old.exe"_s, "x", 43201s);
        put(u"OLD.APK"_s, "x", 50000s);
        put(u"old.DOWNLOAD"_s, "x", 90000s);
        put(u"fresh.exe"_s, "x", 43000s);
        put(u"fresh.download"_s, "x");
        put(u"Keep.exe"_s, "x", 90000s);
        put(u"Keep.exe.download"_s, "x", 90000s);
        put(u"notes.txt"_s, "x", 90000s);
        put(u"setup.msi"_s, "x", 90000s);
        ASSERT_TRUE(QDir(directory.path()).mkdir(u"sub.exe"_s));

        const QString keep = row.keepAndTemp ? path(u"Keep.exe"_s) : QString();
        const QString temp = row.keepAndTemp ? path(u"Keep.exe.download"_s) : QString();
        _cleanupOldUpdateFiles(directory.path(), keep, row.minAge, temp);

        EXPECT_EQ(names(), row.left);
        EXPECT_TRUE(QDir(path(u"sub.exe"_s)).exists()) << "directories are not files";
        // Removed so that mkdir in the next row succeeds.
        QDir(path(u"sub.exe"_s)).removeRecursively();
    }
    // A directory that does not exist is listed as empty, and the call returns without error.
    _cleanupOldUpdateFiles(path(u"missing"_s));  // nothing to list: nothing happens
}

// The digest is trimmed and compared case-insensitively. An empty digest or a missing file never
// allows reuse.
TEST_F(UpdateDirectory, AFileIsReusedOnlyWithAMatchingDigest) {
    put(u"Setup.exe"_s, "installer bytes");
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("installer bytes", QCryptographicHash::Sha256).toHex());
    struct Case {
        const char *name;
        QString file;
        QString sha256;
        bool reused;
    };
    const Case cases[] = {
        {"digest in lower case with blanks", path(u"Setup.exe"_s), u" "_s + digest + u" "_s, true},
        {"digest in capitals", path(u"Setup.exe"_s), digest.toUpper(), true},
        {"another digest", path(u"Setup.exe"_s), QString(64, u'0'), false},
        {"no digest", path(u"Setup.exe"_s), QString(), false},
        {"no file", path(u"Other.exe"_s), digest, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        VantrelUpdateManifest manifest;
        manifest.sha256 = row.sha256;
        EXPECT_EQ(_downloadedFileMatchesManifest(row.file, manifest), row.reused);
    }
    // The file holds 15 bytes, more than the 4 the manifest names, so it is rejected before
    // hashing.
    VantrelUpdateManifest shorter;
    shorter.sha256 = digest;
    shorter.size = 4;
    EXPECT_FALSE(_downloadedFileMatchesManifest(path(u"Setup.exe"_s), shorter)) << "longer than the manifest names: not even read";
}

// Without a size, the limit is the cap, with the cap's refusal text. A declared size becomes the
// limit, with a text saying the server sent more than it declared. A size above the cap is held at
// the cap.
TEST(UpdateFiles, TheInstallersLimitIsTheManifestsSizeWithinTheCap) {
    VantrelUpdateManifest manifest;
    EXPECT_EQ(installerLimit(manifest).bytes, kMaximumInstallerBytes);
    EXPECT_EQ(installerLimit(manifest).refusal, u"Файл обновления больше 512 МБ. Установка остановлена."_s);
    manifest.size = 3 * 1024 * 1024;
    EXPECT_EQ(installerLimit(manifest).bytes, 3 * 1024 * 1024);
    EXPECT_EQ(installerLimit(manifest).refusal, u"Сервер обновлений прислал файл больше заявленного. Установка остановлена."_s);
    manifest.size = kMaximumInstallerBytes + 1;
    EXPECT_EQ(installerLimit(manifest).bytes, kMaximumInstallerBytes) << "never beyond the cap";
}

}  // namespace
}  // namespace vantrel
