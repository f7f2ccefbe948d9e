#include "app/updates/update_download.h"

#include "app/api/api_http_client.h"
#include "app/foundation/async_event.h"
#include "app/foundation/later_deleter.h"
#include "app/updates/update_files.h"
#include "platform/process_runner.h"
#include "platform/product_constants.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>

#include <memory>
#include <stdexcept>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const QString kUserAgent = u"Vantrel/"_s + QString::fromLatin1(product::kAppVersion) + u" (windows; updater)"_s;

[[noreturn]] void refuse(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1);
}

// The checks that need no network, in the order the user should hear about them.
QUrl checkedInstallerUrl(const VantrelUpdateManifest &manifest) {
    const QString url = manifest.downloadUrl.trimmed();
    if (!vantrelUpdateManifestMatchesCurrentPlatform(manifest))
        refuse(u"Update manifest is for "_s + manifest.platform + u", but this device is "_s + u"Windows"_s + u"."_s);
    if (url.isEmpty()) refuse(u"Ссылка на обновление не настроена."_s);
    if (!_downloadLooksPlatformSpecific(url)) refuse(u"Сервер отдал файл не для Windows. Ожидался .exe."_s);
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"https"_s && scheme != u"http"_s)) refuse(u"Некорректная ссылка обновления."_s);
    return parsed;
}

void removeIfPresent(const QString &path) {
    const QString native = nativePath(path);
    if (QFile::exists(native) && !QFile::remove(native)) refuse(u"Cannot delete "_s + path);
}

// Resumes once the reply has more bytes or has ended.
QCoro::Task<> replyActivity(QNetworkReply *reply) {
    const std::shared_ptr<AsyncEvent> activity = AsyncEvent::create();
    QObject::connect(reply, &QNetworkReply::readyRead, activity.get(), &AsyncEvent::set);
    QObject::connect(reply, &QNetworkReply::finished, activity.get(), &AsyncEvent::set);
    co_await activity->wait();
}

void checkStatus(const QNetworkReply &reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        refuse(u"Сервер обновлений вернул HTTP "_s + QString::number(status.toInt()) + u"."_s);
}

void openForWriting(QFile &file) {
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) refuse(u"Cannot write "_s + file.fileName() + u": "_s + file.errorString());
}

// One GET with a client of its own, the body written to `tempPath` as it arrives; the file
// is made only once the server has accepted the request. The client goes with the transfer,
// open connections included, however it ends.
QCoro::Task<> transfer(QUrl url, QString tempPath, UpdateProgressSink sink) {
    // Deleted from the event loop: a transfer may end inside a signal of its own reply.
    const LaterOwned<QNetworkAccessManager> client(new QNetworkAccessManager);
    QNetworkRequest request(url);
    request.setRawHeader("user-agent", kUserAgent.toUtf8());
    request.setSslConfiguration(vantrelTlsConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const LaterOwned<QNetworkReply> reply(client->get(request));
    const auto shutOnExit = qScopeGuard([&reply] { reply->abort(); });
    QFile file(nativePath(tempPath));
    qint64 received = 0;
    while (true) {
        if (reply->bytesAvailable() == 0 && !reply->isFinished()) co_await replyActivity(reply.get());
        checkStatus(*reply);
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() && reply->isFinished()) break;
        if (!file.isOpen()) openForWriting(file);
        if (file.write(chunk) != chunk.size()) refuse(u"Cannot write "_s + tempPath + u": "_s + file.errorString());
        received += chunk.size();
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length >= 1 && !chunk.isEmpty()) {
            sink.progress(double(received) / double(length));
            sink.status(updateProgressText(received, length));
        }
    }
    if (reply->error() != QNetworkReply::NoError) refuse(reply->errorString());
    if (!file.isOpen()) openForWriting(file);  // an empty body is an empty file
}

void verifyDownload(const QString &tempPath, const VantrelUpdateManifest &manifest, const UpdateProgressSink &sink) {
    const QString expected = manifest.sha256.trimmed().toUpper();
    if (expected.isEmpty()) {
        removeIfPresent(tempPath);
        refuse(u"Сервер не прислал SHA256 обновления. Установка остановлена."_s);
    }
    sink.status(u"Проверка файла обновления..."_s);
    if (updateFileSha256(tempPath) != expected) {
        removeIfPresent(tempPath);
        refuse(u"SHA256 обновления не совпал. Установка остановлена."_s);
    }
}

}  // namespace

QString updateProgressText(qint64 received, qint64 length) {
    return u"Скачивание: "_s + megabytes(received) + u" из "_s + megabytes(length) + u" МБ"_s;
}

QCoro::Task<QString> _downloadUpdateFile(VantrelUpdateManifest manifest, UpdateProgressSink sink) {
    const QUrl url = checkedInstallerUrl(manifest);
    const QString directory = _updateDownloadDirectory();
    createWindowsDirectory(directory);
    const QString target = windowsJoin(directory, _safeUpdateFileName(url));
    const QString tempPath = target + QLatin1StringView(kPartialDownloadSuffix);
    _cleanupOldUpdateFiles(directory, target, {}, tempPath);
    if (_downloadedFileMatchesManifest(target, manifest)) {
        sink.status(u"Update file is already downloaded. Starting installer..."_s);
        co_return target;
    }
    removeIfPresent(target);
    removeIfPresent(tempPath);
    co_await transfer(url, tempPath, sink);
    verifyDownload(tempPath, manifest, sink);
    removeIfPresent(target);
    if (!QFile::rename(nativePath(tempPath), nativePath(target))) refuse(u"Cannot rename "_s + tempPath + u" to "_s + target);
    co_return target;
}

QCoro::Task<> _installDownloadedUpdate(QString file) {
    // An empty window title first, so that a quoted path is never taken for one.
    ProcessRequest request = ProcessRequest::direct(u"cmd"_s, QStringList() << u"/c"_s << u"start"_s << QString() << file);
    const ProcessResult started = co_await ProcessRunner::current().run(std::move(request));
    if (started.succeeded()) co_return;
    const QString why = started.standardError.trimmed().isEmpty() ? started.errorText : started.standardError.trimmed();
    refuse(u"Не удалось запустить установщик: "_s + (why.isEmpty() ? u"exit "_s + QString::number(started.exitCode) : why));
}

}  // namespace vantrel
