/*
 * Works out where update installers are stored and what they are named, whether a downloaded file
 * matches its manifest, and which leftovers in the download directory to delete. The size limit
 * from installerLimit is checked before any hashing, so _downloadedFileMatchesManifest never reads
 * a file larger than an installer may be. updateFileSha256 returns upper-case hex, the same form
 * the manifest digest is brought to before comparing. Every file access goes through nativePath,
 * so callers pass Windows path text.
 */
#include "app/updates/update_files.h"

#include "platform/windows_path.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Installers of either platform and partial downloads; anything else in the directory is
// not ours to delete.
constexpr std::array kCleanedSuffixes{".apk", ".exe", kPartialDownloadSuffix};

// Lower-casing makes ".EXE" match too; only the suffix counts, so "setup.exe.download" matches as
// a partial download.
bool isCleanedKind(const QString &path) {
    const QString lower = path.toLower();
    for (const char *suffix : kCleanedSuffixes)
        if (lower.endsWith(QLatin1StringView(suffix))) return true;
    return false;
}

// Windows compares paths without case; the host layer maps both sides the same way.
bool samePath(const QString &nativeFile, const QString &windowsPath) {
    // An empty path, the default for keepPath and tempPath, protects no file.
    if (windowsPath.isEmpty()) return false;
    return QDir::cleanPath(nativeFile).compare(QDir::cleanPath(nativePath(windowsPath)), Qt::CaseInsensitive) == 0;
}

}  // namespace

InstallerLimit installerLimit(const VantrelUpdateManifest &manifest) {
    // The manifest's size is used only within the cap; a manifest naming 600 MB falls through to
    // the 512 MB cap and its message.
    if (manifest.size && *manifest.size <= kMaximumInstallerBytes)
        return {*manifest.size, u"Сервер обновлений прислал файл больше заявленного. Установка остановлена."_s};
    // 536870912 / 1024 / 1024 puts 512 into the message.
    return {kMaximumInstallerBytes, u"Файл обновления больше %1 МБ. Установка остановлена."_s.arg(kMaximumInstallerBytes / 1024 / 1024)};
}

QString _updateDownloadDirectory() {
    return windowsJoin(QDir::toNativeSeparators(QDir::tempPath()), u"VantrelUpdates"_s);
}

QString _safeUpdateFileName(const QUrl &uri) {
    // The segment is cut while still encoded, so an encoded "%2F" cannot split it;
    // "/f/Vantrel%20Setup%201.2.exe" decodes to "Vantrel Setup 1.2.exe" and becomes
    // "Vantrel_Setup_1.2.exe".
    const QString path = uri.path(QUrl::FullyEncoded);
    const QString segment = path.mid(path.lastIndexOf(u'/') + 1);
    static const QRegularExpression unsafe(u"[^A-Za-z0-9._-]+"_s);
    const QString safe = QUrl::fromPercentEncoding(segment.toUtf8()).trimmed().replace(unsafe, u"_"_s);
    // A name like "setup.msi", or a URL ending in "/", falls back to the fixed name.
    if (safe.isEmpty() || !safe.toLower().endsWith(u".exe"_s)) return QString::fromLatin1(kUpdateFallbackFileName);
    return safe;
}

bool _downloadLooksPlatformSpecific(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString path = parsed.isValid() ? parsed.path() : url;
    return path.toLower().endsWith(u".exe"_s);
}

std::optional<QString> updateFileSha256(const QString &path) {
    QFile file(nativePath(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read error part-way through gives no digest rather than a partial one.
    if (!hash.addData(&file)) return std::nullopt;
    return QString::fromLatin1(hash.result().toHex()).toUpper();
}

bool _downloadedFileMatchesManifest(const QString &file, const VantrelUpdateManifest &manifest) {
    // Not worth reading: no installer could be that large.
    const QFileInfo info(nativePath(file));
    if (!info.isFile() || info.size() > installerLimit(manifest).bytes) return false;
    const QString expected = manifest.sha256.trimmed().toUpper();
    // Without a digest nothing can be verified, so the file is rejected.
    if (expected.isEmpty()) return false;
    // An unreadable file gives no digest, which never equals the expected text.
    return updateFileSha256(file) == expected;
}

void _cleanupOldUpdateFiles(const QString &directory, const QString &keepPath, std::chrono::seconds minAge, const QString &tempPath) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Hidden and system files are listed as well; subdirectories are not entered.
    const QFileInfoList entries = QDir(nativePath(directory)).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString file = entry.absoluteFilePath();
        if (!entry.isFile() || samePath(file, keepPath) || samePath(file, tempPath) || !isCleanedKind(file)) continue;
        // Age is measured in UTC seconds: with minAge 600, a file modified 300 s ago stays.
        if (minAge.count() > 0 && entry.lastModified().toUTC().secsTo(now) < minAge.count()) continue;
        // One file that will not go ends the cleaning, as any other error does.
        if (!QFile::remove(file)) return;
    }
}

}  // namespace vantrel
