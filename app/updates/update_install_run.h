#pragma once
// The download and start of an update installer, one at a time for the signed-in shell. It
// belongs to the updates route, not to the page: closing the page while a download runs
// neither stops the download nor lets it touch the page, and a page opened again shows the
// run as it goes. While it runs, no second download or installer starts and the update
// prompt stays closed. When the shell goes (sign-out), a running download is cancelled and
// leaves no file.
//
// After an installer has started, the download directory is cleaned 30 minutes later of
// files older than 10 minutes; that wait runs on the shell's clock and outlives everything.

#include "app/api/vantrel_update_manifest.h"
#include "app/shell/shell_context.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace vantrel {

class AsyncEvent;

class UpdateInstallRun : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kPostInstallCleanupDelay{30 * 60};
    static constexpr std::chrono::seconds kPostInstallCleanupAge{10 * 60};

    explicit UpdateInstallRun(ShellContext &context, QObject *parent = nullptr);
    ~UpdateInstallRun() override;

    bool running() const { return _running; }
    const std::optional<double> &progress() const { return _progress; }
    const std::optional<QString> &status() const { return _status; }
    const std::optional<QString> &error() const { return _installError; }

    // Downloads, verifies and starts the installer of `manifest`; false, and nothing starts,
    // while a run is under way.
    bool start(VantrelUpdateManifest manifest);
    // Forgets the status and error of the last run; a running one keeps its own.
    void clearOutcome();

    QCoro::Task<> _downloadAndInstall(VantrelUpdateManifest manifest);
    // Touches nothing but the clock and the download directory.
    static void _schedulePostInstallUpdateCacheCleanup(std::shared_ptr<ScreenClock> clock);

signals:
    void changed();

private:
    void _setStatus(const QString &status);
    void _setProgress(double fraction);

    ShellContext &_context;
    std::shared_ptr<AsyncEvent> _cancel;
    bool _running = false;
    std::optional<double> _progress;
    std::optional<QString> _status;
    std::optional<QString> _installError;
};

}  // namespace vantrel
