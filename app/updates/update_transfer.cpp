#include "app/updates/update_transfer.h"

#include "app/api/api_errors.h"
#include "app/api/api_http_client.h"
#include "app/api/auth_messages.h"
#include "app/foundation/async_event.h"
#include "app/foundation/operation.h"
#include "platform/product_constants.h"
#include "platform/windows_path.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const QString kUserAgent = u"Vantrel/"_s + QString::fromLatin1(product::kAppVersion) + u" (windows; updater)"_s;
const QString kStalled = u"Скачивание обновления остановилось: сервер уже 30 секунд ничего не присылает. Попробуй ещё раз позже."_s;
const QString kCancelled = u"Скачивание обновления отменено."_s;

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1);
}

// Ends a transfer that has received nothing for kStallTimeout. The timer is set again for
// what is left of the time-out after the latest piece, so a steady transfer costs one timer
// per time-out, not one per piece.
class StallWatch {
public:
    StallWatch(std::shared_ptr<ScreenClock> clock, std::function<void()> onStall)
        : _clock(std::move(clock)), _onStall(std::move(onStall)), _lastProgress(_clock->now()) {
        _arm(kStallTimeout);
    }

    void progressed() { _lastProgress = _clock->now(); }
    bool stalled() const { return _stalled; }

private:
    void _arm(std::chrono::milliseconds delay) {
        _timer = _clock->singleShot(delay, [this] { _check(); });
    }
    void _check() {
        const std::chrono::milliseconds idle = _clock->now() - _lastProgress;
        if (idle < kStallTimeout) return _arm(kStallTimeout - idle);
        _stalled = true;
        _onStall();
    }

    std::shared_ptr<ScreenClock> _clock;
    std::function<void()> _onStall;
    std::chrono::milliseconds _lastProgress;
    bool _stalled = false;
    std::unique_ptr<ScreenTimer> _timer;
};

// The file and the digest of one transfer, fed piece by piece.
class InstallerSink {
public:
    InstallerSink(const QString &file, UpdateTransferHooks hooks) : _file(nativePath(file)), _hooks(std::move(hooks)) {}
    ~InstallerSink() { discard(); }

    void write(QByteArrayView bytes, std::optional<qint64> length) {
        _openOnce();
        if (_file.write(bytes.data(), bytes.size()) != bytes.size()) _failDisk(u"write"_s);
        _hash.addData(bytes);
        _received += bytes.size();
        if (length && *length >= 1) _report(*length);
    }

    // Everything is on disk: the digest of what was written.
    QString finish() {
        _openOnce();  // an empty body is an empty file
        if (!_file.flush()) _failDisk(u"flush"_s);
        _file.close();
        _finished = true;
        return QString::fromLatin1(_hash.result().toHex()).toUpper();
    }

    // A transfer that ends otherwise leaves no file.
    void discard() {
        if (_finished || !_created) return;
        _file.close();
        _file.remove();
        _created = false;
    }

private:
    // Made only once the server has answered, and never over a file (or a link) already there.
    void _openOnce() {
        if (_created) return;
        if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) _failDisk(u"create"_s);
        _created = true;
    }
    [[noreturn]] void _failDisk(const QString &step) {
        throw updateDiskFailure(u"Cannot "_s + step + u' ' + _file.fileName() + u": "_s + _file.errorString());
    }
    // Each change of the shown text, not each piece.
    void _report(qint64 length) {
        const QString text = updateProgressText(_received, length);
        if (text == _shown) return;
        _shown = text;
        _hooks.progress(double(_received) / double(length));
        _hooks.status(text);
    }

    QFile _file;
    const UpdateTransferHooks _hooks;
    QCryptographicHash _hash{QCryptographicHash::Sha256};
    qint64 _received = 0;
    QString _shown;
    bool _created = false;
    bool _finished = false;
};

ApiHttpRequest installerRequest(const QUrl &url, HttpBodyStream stream) {
    ApiHttpRequest request;
    request.url = url;
    request.headers.append(HttpHeader("user-agent", kUserAgent.toUtf8()));
    // The stall watch ends a silent server; a large installer on a slow line takes its time.
    request.headTimeout = kNoTimeLimit;
    request.bodyTimeout = kNoTimeLimit;
    request.decodeBody = false;
    request.stream = std::move(stream);
    return request;
}

// Why a transfer ended, in the words the user reads; the transport's own text stays the cause.
[[noreturn]] void throwTransferFailure(const std::exception_ptr &error, bool cancelled, bool stalled, const InstallerLimit &limit) {
    const QString cause = errorText(error);
    if (cancelled) throw UpdateFailure(kCancelled, cause);
    if (stalled) throw UpdateFailure(kStalled, cause);
    try {
        std::rethrow_exception(error);
    } catch (const ApiNetworkError &network) {
        throw UpdateFailure(network.kind() == ApiNetworkError::Kind::TooLarge ? limit.refusal : serverUnreachableMessage(), cause);
    }
}

}  // namespace

UpdateFailure::UpdateFailure(const QString &userText, const QString &cause)
    : std::runtime_error((cause.isEmpty() ? userText : userText + u" ("_s + cause + u')').toStdString()), _userText(userText) {}

UpdateFailure updateDiskFailure(const QString &cause) {
    return UpdateFailure(u"Не удалось сохранить обновление на диск. Проверь, хватает ли места, и попробуй ещё раз."_s, cause);
}

QString updateProgressText(qint64 received, qint64 length) {
    return u"Скачивание: "_s + megabytes(received) + u" из "_s + megabytes(length) + u" МБ"_s;
}

QCoro::Task<QString> transferInstaller(QUrl url, QString file, InstallerLimit limit, UpdateTransferHooks hooks) {
    // On the heap: the stall watch and the owner's cancel close it from their own callbacks.
    const auto client = std::make_shared<ApiHttpClient>(ApiRoute::System);
    const auto close = [weak = std::weak_ptr<ApiHttpClient>(client)] {
        if (const auto open = weak.lock()) open->closeForcefully();
    };
    const auto watch = std::make_shared<StallWatch>(hooks.clock, close);
    const QMetaObject::Connection cancelling = QObject::connect(hooks.cancel.get(), &AsyncEvent::fired, hooks.cancel.get(), close);
    const auto disconnect = qScopeGuard([cancelling] { QObject::disconnect(cancelling); });
    if (hooks.cancel->isSet()) close();

    const auto sink = std::make_shared<InstallerSink>(file, hooks);
    HttpBodyStream stream{[watch, sink](QByteArrayView bytes, std::optional<qint64> length) {
                              watch->progressed();
                              sink->write(bytes, length);
                          },
                          limit.bytes};
    ApiHttpRequest request = installerRequest(url, std::move(stream));
    const Caught<ApiHttpResponse> answer = co_await catching(client->send(std::move(request)));
    client->closeForcefully();
    if (!answer) {
        sink->discard();
        throwTransferFailure(answer.error, hooks.cancel->isSet(), watch->stalled(), limit);
    }
    const int status = answer.value->statusCode;
    if (status < 200 || status > 299) throw UpdateFailure(u"Сервер обновлений вернул HTTP "_s + QString::number(status) + u"."_s);
    co_return sink->finish();
}

}  // namespace vantrel
