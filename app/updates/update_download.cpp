/*
 * Turns a manifest into a verified installer on disk and starts it. _downloadUpdateFile runs the
 * offline URL checks first and then makes the download directory private. It reuses a target that
 * already matches the manifest; otherwise it transfers into the partial file, verifies the digest
 * and renames the file into place. UpdateFailure carries what the user is told, and
 * updateDiskFailure reports delete, rename and directory errors. The digest checks delete the
 * partial file before they throw. _installDownloadedUpdate waits only for the interpreter that
 * starts the installer.
 */
#include "app/updates/update_download.h"

#include "app/updates/update_files.h"
#include "platform/process_runner.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

#include <QFile>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const QString kDigestMismatch = u"SHA256 обновления не совпал. Установка остановлена."_s;

// The checks that need no network, in the order the user should hear about them.
QUrl checkedInstallerUrl(const VantrelUpdateManifest &manifest) {
    // Checked in this order: platform, empty URL and an installer-looking name, then URL validity
    // and an http or https scheme; the scheme is lowercased first, so "HTTPS" passes.
    const QString url = manifest.downloadUrl.trimmed();
    if (!vantrelUpdateManifestMatchesCurrentPlatform(manifest))
        throw UpdateFailure(u"Update manifest is for "_s + manifest.platform + u", but this device is "_s + u"Windows"_s + u"."_s);
    if (url.isEmpty()) throw UpdateFailure(u"Ссылка на обновление не настроена."_s);
    if (!_downloadLooksPlatformSpecific(url)) throw UpdateFailure(u"Сервер отдал файл не для Windows. Ожидался .exe."_s);
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"https"_s && scheme != u"http"_s)) throw UpdateFailure(u"Некорректная ссылка обновления."_s);
    return parsed;
}

void removeIfPresent(const QString &path) {
    const QString native = nativePath(path);
    // An absent file is no error; a file that is still there after a failed delete throws.
    if (QFile::exists(native) && !QFile::remove(native)) throw updateDiskFailure(u"Cannot delete "_s + path);
}

// The digest was taken as the file was written; a mismatch deletes the file.
void verifyDownload(const QString &tempPath, const QString &digest, const VantrelUpdateManifest &manifest,
                    const UpdateTransferHooks &hooks) {
    // The manifest value is trimmed and uppercased (" ab12 " becomes "AB12") and compared exactly
    // with the digest from the transfer.
    const QString expected = manifest.sha256.trimmed().toUpper();
    if (expected.isEmpty()) {
        removeIfPresent(tempPath);
        throw UpdateFailure(u"Сервер не прислал SHA256 обновления. Установка остановлена."_s);
    }
    hooks.status(u"Проверка файла обновления..."_s);
    if (digest != expected) {
        removeIfPresent(tempPath);
        throw UpdateFailure(kDigestMismatch);
    }
}

}  // namespace

QCoro::Task<QString> _downloadUpdateFile(VantrelUpdateManifest manifest, UpdateTransferHooks hooks) {
    const QUrl url = checkedInstallerUrl(manifest);
    const QString directory = _updateDownloadDirectory();
    // Nobody else may write where the installer lies between its digest check and its start.
    if (!ensurePrivateWindowsDirectory(directory)) throw updateDiskFailure(u"Cannot make a private directory "_s + directory);
    const QString target = windowsJoin(directory, _safeUpdateFileName(url));
    const QString tempPath = target + QLatin1StringView(kPartialDownloadSuffix);
    _cleanupOldUpdateFiles(directory, target, {}, tempPath);
    if (_downloadedFileMatchesManifest(target, manifest)) {
        hooks.status(u"Update file is already downloaded. Starting installer..."_s);
        co_return target;
    }
    // A target that failed the manifest check and a leftover partial file are both cleared before
    // the transfer starts.
    removeIfPresent(target);
    removeIfPresent(tempPath);
    const InstallerLimit limit = installerLimit(manifest);
    const QString digest = co_await transferInstaller(url, tempPath, limit, hooks);
    verifyDownload(tempPath, digest, manifest, hooks);
    // Cleared again right before the rename, since QFile::rename does not replace an existing
    // file.
    removeIfPresent(target);
    if (!QFile::rename(nativePath(tempPath), nativePath(target))) {
        removeIfPresent(tempPath);
        throw updateDiskFailure(u"Cannot rename "_s + tempPath + u" to "_s + target);
    }
    co_return target;
}

QCoro::Task<> _installDownloadedUpdate(QString file) {
    // An empty window title first, so that a quoted path is never taken for one.
    ProcessRequest request = ProcessRequest::direct(u"cmd"_s, QStringList() << u"/c"_s << u"start"_s << QString() << file);
    const ProcessResult started = co_await ProcessRunner::current().run(std::move(request));
    // The message prefers trimmed standard error, then the runner's error text, then the exit
    // code; for example, exit code 1 with both texts empty gives "exit 1" after the prefix.
    if (started.succeeded()) co_return;
    const QString why = started.standardError.trimmed().isEmpty() ? started.errorText : started.standardError.trimmed();
    throw std::runtime_error(
        (u"Не удалось запустить установщик: "_s + (why.isEmpty() ? u"exit "_s + QString::number(started.exitCode) : why)).toStdString());
}

}  // namespace vantrel
