#pragma once
// The state of DiagnosticsPage, the support screen: a refresh that reads the machine (device
// identifier, managed configuration, WireGuard, elevation, the tunnel's runtime status),
// four status lines derived from it, and the support report sent with one button. A failed
// send keeps the report code for copying until the next send has finished; a successful one
// drops it. Refreshing and sending are independent: a report built during a refresh carries
// no runtime status.

#include "app/diagnostics/diagnostics_probe.h"
#include "app/foundation/qt_property.h"
#include "app/shell/shell_context.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

namespace vantrel {

using namespace Qt::StringLiterals;

class DiagnosticsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the settings tab opens the support page")
    VANTREL_PROPERTY(bool, refreshing, _setRefreshing, true)
    VANTREL_PROPERTY(bool, sending, _setSending)
    // The outcome of the last send; empty for none.
    VANTREL_PROPERTY(QString, resultMessage, _setResultMessage)
    Q_PROPERTY(bool hasFallbackCode READ hasFallbackCode NOTIFY fallbackCodeChanged)
    // {label, good, text} for each of the four status lines.
    Q_PROPERTY(QVariantList statusLines READ statusLines NOTIFY factsChanged)
    Q_PROPERTY(QString sendButtonText READ sendButtonText NOTIFY sendingChanged)

public:
    static inline const QString kSentMessage = u"Отчёт отправлен в поддержку."_s;
    static inline const QString kFailedMessage = u"Не удалось отправить отчёт. Можно скопировать код и передать его поддержке."_s;
    static inline const QString kCopiedMessage = u"Код отчёта скопирован."_s;

    // Starts the first refresh at once.
    explicit DiagnosticsPageState(ShellContext &context, QObject *parent = nullptr);
    ~DiagnosticsPageState() override;

    bool hasFallbackCode() const { return _fallbackCode && !_fallbackCode->isEmpty(); }
    const std::optional<QString> &fallbackCode() const { return _fallbackCode; }
    const LocalDiagnostics &local() const { return _local; }
    bool admin() const { return _admin; }
    const std::optional<WireGuardRuntimeStatus> &runtimeStatus() const { return _runtimeStatus; }
    QVariantList statusLines() const;
    QString sendButtonText() const { return _sending ? u"Отправляем..."_s : u"Отправить отчёт"_s; }

    // The refresh button.
    Q_INVOKABLE void refresh();
    // The button "Отправить отчёт"; nothing while a report is being sent.
    Q_INVOKABLE void sendReport();
    // The button "Скопировать код отчёта".
    Q_INVOKABLE void copyFallbackReportCode();

    QCoro::Task<> _refresh();
    QString _supportSummary() const;
    QCoro::Task<QString> _buildSupportReportCode() const;
    QCoro::Task<> _sendReport();
    QCoro::Task<> _copyFallbackReportCode();

signals:
    void factsChanged();
    void fallbackCodeChanged();

private:
    SupportReportFacts _facts() const;
    void _setFallbackCode(std::optional<QString> code);

    ShellContext &_context;
    LocalDiagnostics _local;
    bool _admin = false;
    std::optional<WireGuardRuntimeStatus> _runtimeStatus;
    std::optional<QString> _fallbackCode;
};

}  // namespace vantrel
