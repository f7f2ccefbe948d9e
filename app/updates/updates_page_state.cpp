#include "app/updates/updates_page_state.h"

#include "app/api/auth_messages.h"
#include "app/updates/update_download.h"
#include "app/updates/update_files.h"
#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> fetchAndStart(VantrelUpdateManifest manifest, UpdateProgressSink sink) {
    const QString file = co_await _downloadUpdateFile(manifest, sink);
    sink.status(u"Файл скачан. Запускаю установку..."_s);
    co_await _installDownloadedUpdate(file);
}

}  // namespace

UpdatesPageState::UpdatesPageState(ShellContext &context, std::optional<VantrelUpdateManifest> initialManifest, bool autoStart,
                                   QObject *parent)
    : QObject(parent), _context(context), _autoStart(autoStart), _manifest(std::move(initialManifest)) {
    _cleanupStaleUpdateCache();
    if (_manifest) {
        _loading = false;
    } else {
        startUserOperation(_context, this, {u"_refresh"_s, {}, {}}, [this](OwnerGuard) { return _refresh(); });
    }
}

UpdatesPageState::~UpdatesPageState() = default;

// -- what the page shows ---------------------------------------------------------------------

bool UpdatesPageState::updateOffered() const {
    return _manifest && _manifest->hasUpdate();
}

QString UpdatesPageState::headerTitle() const {
    if (!updateOffered()) return u"Версия актуальна"_s;
    return _manifest->required ? u"Требуется обновление"_s : u"Есть новая версия"_s;
}

QString UpdatesPageState::headerSubtitle() const {
    if (updateOffered()) return u"Новая версия будет установлена для Windows."_s;
    if (_manifest && _manifest->heldByRollout())
        return u"Сервер обновлений работает. Новая версия будет предложена, когда дойдёт очередь этого устройства."_s;
    return u"Vantrel проверил сервер обновлений."_s;
}

QString UpdatesPageState::appVersion() const {
    return QString::fromLatin1(product::kAppVersion);
}

QString UpdatesPageState::serverVersion() const {
    const QString latest = _manifest ? _manifest->latestVersion : QString();
    return latest.isEmpty() ? u"не задана"_s : latest;
}

QString UpdatesPageState::actionLead() const {
    return _manifest && _manifest->required ? u"Это критическое обновление."_s : u"Обновление можно установить сейчас."_s;
}

QString UpdatesPageState::linkLine() const {
    return _manifest && _manifest->canDownload() ? u"Установщик скачается внутри Vantrel и запустится автоматически."_s
                                                 : u"Ссылка на скачивание пока не настроена на сервере."_s;
}

// Only a link that is there can point at the wrong file; a missing one has its own line.
bool UpdatesPageState::wrongFileKind() const {
    return _manifest && _manifest->canDownload() && !_downloadLooksPlatformSpecific(_manifest->downloadUrl.trimmed());
}

QString UpdatesPageState::installButtonText() const {
    return _busy ? u"Обновление загружается..."_s : u"Обновить Vantrel"_s;
}

bool UpdatesPageState::installEnabled() const {
    return _manifest && _manifest->canDownload() && !wrongFileKind() && !_busy;
}

// -- operations ------------------------------------------------------------------------------

void UpdatesPageState::refresh() {
    if (_loading) return;
    startUserOperation(_context, this, {u"_refresh"_s, {}, {}}, [this](OwnerGuard) { return _refresh(); });
}

void UpdatesPageState::downloadAndInstall() {
    startUserOperation(_context, this, {u"_downloadAndInstall"_s, {}, {}}, [this](OwnerGuard) { return _downloadAndInstall(); });
}

void UpdatesPageState::frameShown() {
    if (!_awaitingFrame) return;
    _awaitingFrame = false;
    emit viewChanged();
    _maybeAutoStartUpdate();
}

QCoro::Task<std::optional<QString>> UpdatesPageState::_clientId() const {
    const Caught<QString> id = co_await catching(_deviceIdStore.getOrCreate());
    co_return id.value;
}

QCoro::Task<> UpdatesPageState::_refresh() {
    const OwnerGuard alive(this);
    _loading = true;
    _loadError.reset();
    _status.reset();
    _installError.reset();
    emit viewChanged();
    const std::optional<QString> clientId = co_await _clientId();
    if (!alive) co_return;
    const ApiResult<VantrelUpdateManifest> answer = co_await _context.api.fetchUpdateManifest(vantrelUpdateChannel(), clientId);
    if (!alive) co_return;
    _loading = false;
    if (answer.ok && answer.data) {
        _manifest = answer.data;
    } else {
        _loadError = answer.error.value_or(u"Не удалось проверить обновления."_s);
    }
    _awaitingFrame = true;
    emit viewChanged();
}

void UpdatesPageState::_maybeAutoStartUpdate() {
    if (!_context.alive() || !_autoStart || _autoStartAttempted || _busy || !updateOffered()) return;
    const QString url = _manifest->downloadUrl.trimmed();
    if (url.isEmpty() || !_downloadLooksPlatformSpecific(url)) return;
    _autoStartAttempted = true;
    downloadAndInstall();
}

void UpdatesPageState::_setStatus(const QString &status) {
    _status = status;
    emit viewChanged();
}

void UpdatesPageState::_setProgress(double fraction) {
    _progress = fraction;
    emit viewChanged();
}

QCoro::Task<> UpdatesPageState::_downloadAndInstall() {
    if (!_manifest || _busy) co_return;
    const OwnerGuard alive(this);
    const VantrelUpdateManifest manifest = *_manifest;
    _busy = true;
    _progress.reset();
    _installError.reset();
    _status = u"Подготовка обновления для Windows..."_s;
    emit viewChanged();
    const UpdateProgressSink sink{[this, alive](const QString &text) {
                                      if (alive) _setStatus(text);
                                  },
                                  [this, alive](double fraction) {
                                      if (alive) _setProgress(fraction);
                                  }};
    const Caught<void> outcome = co_await catching(fetchAndStart(manifest, sink));
    if (outcome) _schedulePostInstallUpdateCacheCleanup();
    if (!alive) co_return;
    if (outcome) {
        _status = u"Установщик запущен."_s;
    } else {
        _installError = authUserMessage(errorText(outcome.error), u"Не удалось установить обновление."_s);
    }
    _busy = false;
    _progress.reset();
    emit viewChanged();
}

void UpdatesPageState::_cleanupStaleUpdateCache() {
    _cleanupOldUpdateFiles(_updateDownloadDirectory(), {}, kStaleCacheAge);
}

void UpdatesPageState::_schedulePostInstallUpdateCacheCleanup() {
    // The clock, not the page, carries the wait: the cleaning outlives the page.
    startDetached(u"_schedulePostInstallUpdateCacheCleanup"_s, [](std::shared_ptr<ScreenClock> clock) -> QCoro::Task<> {
        co_await clock->sleep(kPostInstallCleanupDelay);
        _cleanupOldUpdateFiles(_updateDownloadDirectory(), {}, kPostInstallCleanupAge);
    }(_context.environment.clock));
}

}  // namespace vantrel
