/*
 * Backs the updates page: holds the manifest, the load state and an install run, and derives each
 * shown text and enabled state from them. With a manifest given, the page shows it at once;
 * otherwise the constructor starts _refresh. Each finished refresh sets _awaitingFrame, and
 * frameShown, once the page has drawn, is where an automatic start may happen, at most once per
 * page. Run state is read from UpdateInstallRun and its changed signal is forwarded as
 * viewChanged, so the page can share the route's run or own one.
 */
#include "app/updates/updates_page_state.h"

#include "app/updates/update_files.h"
#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;

UpdatesPageState::UpdatesPageState(ShellContext &context, std::optional<VantrelUpdateManifest> initialManifest, bool autoStart,
                                   UpdateInstallRun *run)
    : _context(context)
    , _autoStart(autoStart)
    , _ownRun(run ? nullptr : std::make_unique<UpdateInstallRun>(context))
    , _run(run ? run : _ownRun.get())
    , _manifest(std::move(initialManifest)) {
    connect(_run.data(), &UpdateInstallRun::changed, this, &UpdatesPageState::viewChanged);
    // Each page opening removes installers and partial downloads older than kStaleCacheAge.
    _cleanupStaleUpdateCache();
    if (_manifest) {
        // A given manifest needs no request.
        _loading = false;
    } else {
        startUserOperation(_context, this, {u"_refresh"_s, {}, {}}, [this](OwnerGuard) { return _refresh(); });
    }
}

UpdatesPageState::~UpdatesPageState() = default;

// -- what the page shows ---------------------------------------------------------------------

bool UpdatesPageState::busy() const {
    return _run && _run->running();
}

bool UpdatesPageState::hasProgress() const {
    return _run && _run->progress();
}

double UpdatesPageState::progress() const {
    // Zero while the length of the download is unknown.
    return _run ? _run->progress().value_or(0.0) : 0.0;
}

QString UpdatesPageState::status() const {
    return _run ? _run->status().value_or(QString()) : QString();
}

QString UpdatesPageState::installError() const {
    return _run ? _run->error().value_or(QString()) : QString();
}

bool UpdatesPageState::updateOffered() const {
    return _manifest && _manifest->hasUpdate();
}

QString UpdatesPageState::headerTitle() const {
    // No manifest, or one without an update, reads as up to date.
    if (!updateOffered()) return u"Версия актуальна"_s;
    return _manifest->required ? u"Требуется обновление"_s : u"Есть новая версия"_s;
}

QString UpdatesPageState::headerSubtitle() const {
    if (updateOffered()) return u"Новая версия будет установлена для Windows."_s;
    // The server answered but this device is not yet in the rollout.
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
    // The same extension test as the automatic start, on the trimmed link.
    return _manifest && _manifest->canDownload() && !_downloadLooksPlatformSpecific(_manifest->downloadUrl.trimmed());
}

QString UpdatesPageState::installButtonText() const {
    return busy() ? u"Обновление загружается..."_s : u"Обновить Vantrel"_s;
}

bool UpdatesPageState::installEnabled() const {
    // Needs a link, one of the right kind, and no run under way.
    return _manifest && _manifest->canDownload() && !wrongFileKind() && !busy();
}

// -- operations ------------------------------------------------------------------------------

void UpdatesPageState::refresh() {
    // A refresh already loading is not started twice.
    if (_loading) return;
    startUserOperation(_context, this, {u"_refresh"_s, {}, {}}, [this](OwnerGuard) { return _refresh(); });
}

// Nothing while a run is under way, whichever page started it.
void UpdatesPageState::downloadAndInstall() {
    // start returns false while a run is going; the page does nothing more then.
    if (_manifest && _run) _run->start(*_manifest);
}

void UpdatesPageState::frameShown() {
    // Only the first frame after a refresh counts.
    if (!_awaitingFrame) return;
    _awaitingFrame = false;
    emit viewChanged();
    _maybeAutoStartUpdate();
}

QCoro::Task<std::optional<QString>> UpdatesPageState::_clientId() const {
    // A failed lookup gives no id, and the request still goes out.
    const Caught<QString> id = co_await catching(_deviceIdStore.getOrCreate());
    co_return id.value;
}

QCoro::Task<> UpdatesPageState::_refresh() {
    // The page may close during the awaits; nothing is touched once it is gone.
    const OwnerGuard alive(this);
    _loading = true;
    _loadError.reset();
    // The previous run's message is cleared; a running run keeps its own.
    if (_run) _run->clearOutcome();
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
    // The automatic start waits for frameShown, so the page is on screen before the download
    // begins.
    _awaitingFrame = true;
    emit viewChanged();
}

void UpdatesPageState::_maybeAutoStartUpdate() {
    // Requires a live shell, automatic mode, no earlier attempt on this page, no run under way and
    // an offered update.
    if (!_context.alive() || !_autoStart || _autoStartAttempted || busy() || !updateOffered()) return;
    const QString url = _manifest->downloadUrl.trimmed();
    if (url.isEmpty() || !_downloadLooksPlatformSpecific(url)) return;
    // Marked before starting, so later frames never try again, even if start refused.
    _autoStartAttempted = true;
    downloadAndInstall();
}

void UpdatesPageState::_cleanupStaleUpdateCache() {
    // No file is kept and no temporary path is spared.
    _cleanupOldUpdateFiles(_updateDownloadDirectory(), {}, kStaleCacheAge);
}

}  // namespace vantrel
