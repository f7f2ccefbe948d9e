/*
 * Drives the support screen's state. A refresh reads the local facts, then awaits the elevation
 * test and the tunnel's runtime status, and emits factsChanged both before and after those waits,
 * so the status lines redraw twice. A send builds the report code from the current facts and sends
 * it with a summary through the shell's API. When the send fails, the code is kept as a fallback
 * for copying. Each public action runs its coroutine through startUserOperation, and every await
 * is followed by a QPointer check, so a page destroyed meanwhile is never touched.
 */
#include "app/diagnostics/diagnostics_page_state.h"

#include "app/diagnostics/diagnostics_status.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace vantrel {

using namespace Qt::StringLiterals;

DiagnosticsPageState::DiagnosticsPageState(ShellContext &context, QObject *parent) : QObject(parent), _context(context) {
    refresh();
}

DiagnosticsPageState::~DiagnosticsPageState() = default;

QVariantList DiagnosticsPageState::statusLines() const {
    QVariantList result;
    // The lines are rebuilt on every read from the stored facts and the current time. While a
    // refresh runs, the runtime status is none and the lines use their no-status wording.
    for (const DiagnosticsStatusLine &line : vantrelDiagnosticsStatusLines(_local.configExists, _runtimeStatus, ReportClock::now()))
        result << QVariantMap{{u"label"_s, line.label}, {u"good"_s, line.good}, {u"text"_s, line.text}};
    return result;
}

void DiagnosticsPageState::refresh() {
    startUserOperation(_context, this, {u"_refresh"_s, {}, {}}, [this](OwnerGuard) { return _refresh(); });
}

QCoro::Task<> DiagnosticsPageState::_refresh() {
    QPointer<DiagnosticsPageState> self(this);
    _setRefreshing(true);
    // Dropping the old status first means that the lines, and any report built during the refresh,
    // show no tunnel data rather than stale data.
    _runtimeStatus.reset();
    _local = DiagnosticsProbe::readLocal();
    emit factsChanged();
    // The copy pins the paths this refresh read, because _local can be replaced by another refresh
    // while this one waits.
    const LocalDiagnostics local = _local;
    const bool admin = co_await DiagnosticsProbe::_isAdminWindows();
    // The page may be destroyed during the wait; self is then null, and no member may be touched.
    if (!self) co_return;
    _admin = admin;
    WireGuardRuntimeStatus status = co_await WireGuardRuntimeStatus::query(local.configPath, local.wireGuardPath);
    // Both the page and the shell context must still exist before the result is stored and shown.
    if (!self || !_context.alive()) co_return;
    _runtimeStatus = std::move(status);
    _setRefreshing(false);
    emit factsChanged();
}

SupportReportFacts DiagnosticsPageState::_facts() const {
    return {_context.session.email, _local.deviceUid, _local.configExists, _local.wireGuardFound, _admin, _runtimeStatus};
}

QString DiagnosticsPageState::_supportSummary() const {
    return vantrelSupportSummary(_runtimeStatus, ReportClock::now());
}

QCoro::Task<QString> DiagnosticsPageState::_buildSupportReportCode() const {
    co_return vantrelSupportReportCode(_facts(), ReportClock::now());
}

void DiagnosticsPageState::sendReport() {
    // A second press during a send is ignored before any operation starts. _sendReport checks
    // again because it is public and can be called directly.
    if (_sending) return;
    startUserOperation(_context, this, {u"_sendReport"_s, {}, [this] { _setSending(false); }},
                       [this](OwnerGuard) { return _sendReport(); });
}

QCoro::Task<> DiagnosticsPageState::_sendReport() {
    if (_sending) co_return;
    QPointer<DiagnosticsPageState> self(this);
    _setSending(true);
    // Clearing the previous outcome hides an old message while this send runs; the old fallback
    // code stays until the new result arrives.
    _setResultMessage({});
    // The code reflects the facts at this moment. If a refresh is running, the runtime status is
    // none, so the report carries the no-status defaults.
    const QString code = co_await _buildSupportReportCode();
    if (!self) co_return;
    const QString summary = _supportSummary();
    const QString token = _context.session.accessToken;
    const std::optional<QString> deviceUid = _local.deviceUid;
    const ApiResult<Json> result = co_await _context.api.sendSupportReport(token, deviceUid, code, summary);
    if (!self || !_context.alive()) co_return;
    const QString message = result.ok ? kSentMessage : kFailedMessage;
    _setSending(false);
    _setResultMessage(message);
    // On success the fallback is dropped. On failure, the exact code that was attempted is kept,
    // so the copy button offers the same report.
    _setFallbackCode(result.ok ? std::nullopt : std::optional<QString>(code));
    _context.toast(message);
}

void DiagnosticsPageState::copyFallbackReportCode() {
    startUserOperation(_context, this, {u"_copyFallbackReportCode"_s, {}, {}}, [this](OwnerGuard) { return _copyFallbackReportCode(); });
}

QCoro::Task<> DiagnosticsPageState::_copyFallbackReportCode() {
    // Both a missing and an empty code stop here, so the clipboard is never overwritten with
    // nothing.
    if (!hasFallbackCode()) co_return;
    QGuiApplication::clipboard()->setText(*_fallbackCode);
    // The copy happens regardless; only the toast needs a live shell context.
    if (_context.alive()) _context.toast(kCopiedMessage);
}

void DiagnosticsPageState::_setFallbackCode(std::optional<QString> code) {
    // An unchanged value emits nothing, so QML is not notified for a no-op.
    if (_fallbackCode == code) return;
    _fallbackCode = std::move(code);
    emit fallbackCodeChanged();
}

}  // namespace vantrel
