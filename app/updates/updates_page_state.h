#pragma once
// The state of UpdatesPage: the manifest shown, its request, and the download and start of
// the installer. Opened from the settings tab without a manifest (it asks for one), or from
// the update prompt with the prompt's manifest and automatic start (it then downloads and
// starts the installer by itself, once, after the page is on screen).
//
// Opening cleans installers older than 12 hours out of the download directory. A started
// installer runs on after the page or the client closes; 30 minutes after a start the
// directory is cleaned of files older than 10 minutes, also when the page is gone by then.
// Everything the page shows is derived here; the QML only binds.

#include "app/api/vantrel_update_manifest.h"
#include "app/shell/shell_context.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace vantrel {

using namespace Qt::StringLiterals;

class UpdatesPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell opens the updates page")
    Q_PROPERTY(bool loading READ loading NOTIFY viewChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY viewChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY viewChanged)
    Q_PROPERTY(double progress READ progress NOTIFY viewChanged)
    Q_PROPERTY(QString status READ status NOTIFY viewChanged)
    Q_PROPERTY(QString installError READ installError NOTIFY viewChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY viewChanged)
    Q_PROPERTY(bool hasManifest READ hasManifest NOTIFY viewChanged)
    Q_PROPERTY(bool updateOffered READ updateOffered NOTIFY viewChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY viewChanged)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY viewChanged)
    Q_PROPERTY(QString headerIcon READ headerIcon NOTIFY viewChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString serverVersion READ serverVersion NOTIFY viewChanged)
    Q_PROPERTY(bool serverVersionGood READ updateCurrent NOTIFY viewChanged)
    Q_PROPERTY(bool digestReceived READ digestReceived NOTIFY viewChanged)
    Q_PROPERTY(QStringList changelog READ changelog NOTIFY viewChanged)
    Q_PROPERTY(QString actionLead READ actionLead NOTIFY viewChanged)
    Q_PROPERTY(QString linkLine READ linkLine NOTIFY viewChanged)
    Q_PROPERTY(bool wrongFileKind READ wrongFileKind NOTIFY viewChanged)
    Q_PROPERTY(QString installButtonText READ installButtonText NOTIFY viewChanged)
    Q_PROPERTY(bool installEnabled READ installEnabled NOTIFY viewChanged)
    // A frame should be reported through frameShown() (the automatic start waits for it).
    Q_PROPERTY(bool awaitingFrame READ awaitingFrame NOTIFY viewChanged)

public:
    static constexpr std::chrono::seconds kStaleCacheAge{12 * 60 * 60};
    static constexpr std::chrono::seconds kPostInstallCleanupDelay{30 * 60};
    static constexpr std::chrono::seconds kPostInstallCleanupAge{10 * 60};

    UpdatesPageState(ShellContext &context, std::optional<VantrelUpdateManifest> initialManifest, bool autoStart,
                     QObject *parent = nullptr);
    ~UpdatesPageState() override;

    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    bool hasProgress() const { return _progress.has_value(); }
    double progress() const { return _progress.value_or(0.0); }
    QString status() const { return _status.value_or(QString()); }
    QString installError() const { return _installError.value_or(QString()); }
    QString loadError() const { return _loadError.value_or(QString()); }
    bool hasManifest() const { return _manifest.has_value(); }
    const std::optional<VantrelUpdateManifest> &manifest() const { return _manifest; }
    bool updateOffered() const;
    QString headerTitle() const;
    QString headerSubtitle() const;
    QString headerIcon() const { return updateOffered() ? u"update"_s : u"verified"_s; }
    QString appVersion() const;
    QString serverVersion() const;
    bool updateCurrent() const { return !updateOffered(); }
    bool digestReceived() const { return _manifest && !_manifest->sha256.trimmed().isEmpty(); }
    QStringList changelog() const { return _manifest ? _manifest->changelog : QStringList(); }
    QString actionLead() const;
    QString linkLine() const;
    bool wrongFileKind() const;
    QString installButtonText() const;
    bool installEnabled() const;
    bool awaitingFrame() const { return _awaitingFrame; }
    bool autoStartAttempted() const { return _autoStartAttempted; }

    // The refresh action ("Проверить").
    Q_INVOKABLE void refresh();
    // The button "Обновить Vantrel".
    Q_INVOKABLE void downloadAndInstall();
    // The page has been drawn.
    Q_INVOKABLE void frameShown();

    QCoro::Task<> _refresh();
    void _maybeAutoStartUpdate();
    QCoro::Task<> _downloadAndInstall();
    static void _cleanupStaleUpdateCache();
    void _schedulePostInstallUpdateCacheCleanup();

signals:
    void viewChanged();

private:
    QCoro::Task<std::optional<QString>> _clientId() const;
    void _setStatus(const QString &status);
    void _setProgress(double fraction);

    ShellContext &_context;
    const DeviceIdStore _deviceIdStore{};
    const bool _autoStart;

    bool _loading = true;
    bool _busy = false;
    std::optional<double> _progress;
    std::optional<QString> _status;
    std::optional<QString> _installError;
    std::optional<VantrelUpdateManifest> _manifest;
    std::optional<QString> _loadError;
    bool _autoStartAttempted = false;
    bool _awaitingFrame = true;
};

}  // namespace vantrel
