#pragma once
// The state of UpdatesPage: the manifest shown, its request, and the download and start of
// the installer. Opened from the settings tab without a manifest (it asks for one), or from
// the update prompt with the prompt's manifest and automatic start (it then downloads and
// starts the installer by itself, once, after the page is on screen).
//
// The download itself is the route's UpdateInstallRun, which outlives the page: the page
// shows it (busy, progress, status, error) and starts it. A page opened on its own, without
// a route, has a run of its own.
//
// Opening cleans installers older than 12 hours out of the download directory. Everything the
// page shows is derived here; the QML only binds.

#include "app/api/vantrel_update_manifest.h"
#include "app/shell/shell_context.h"
#include "app/updates/update_install_run.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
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

    UpdatesPageState(ShellContext &context, std::optional<VantrelUpdateManifest> initialManifest, bool autoStart,
                     UpdateInstallRun *run = nullptr);
    ~UpdatesPageState() override;

    bool loading() const { return _loading; }
    bool busy() const;
    bool hasProgress() const;
    double progress() const;
    QString status() const;
    QString installError() const;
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
    static void _cleanupStaleUpdateCache();

signals:
    void viewChanged();

private:
    QCoro::Task<std::optional<QString>> _clientId() const;

    ShellContext &_context;
    const DeviceIdStore _deviceIdStore{};
    const bool _autoStart;
    std::unique_ptr<UpdateInstallRun> _ownRun;
    // The route's run may go before the page, which QML deletes later: then nothing runs.
    const QPointer<UpdateInstallRun> _run;

    bool _loading = true;
    std::optional<VantrelUpdateManifest> _manifest;
    std::optional<QString> _loadError;
    bool _autoStartAttempted = false;
    bool _awaitingFrame = true;
};

}  // namespace vantrel
