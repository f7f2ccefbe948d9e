#pragma once
// The shell's update gate: after the first frame and on every return to the foreground it
// asks for the update manifest without a word, and when an update for this platform is
// offered and the user has not closed the prompt for that version, it shows the prompt
// (worded more strongly for a required update). "Обновить" opens the updates page in its
// automatic mode; the close button remembers the version in the platform's key-value store,
// so only a later version prompts again. One check runs at a time, the open prompt
// included; failures end a check silently and never block the next one. While the shell's
// update run downloads or starts an installer, the prompt stays closed: it would only offer
// the same update again.

#include "app/api/vantrel_update_manifest.h"
#include "app/foundation/async_event.h"
#include "app/shell/shell_context.h"
#include "app/updates/updates_route.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vantrel {

class UpdateGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell owns the update gate")
    Q_PROPERTY(bool promptOpen READ promptOpen NOTIFY promptChanged)
    Q_PROPERTY(QString promptHeading READ promptHeading NOTIFY promptChanged)
    Q_PROPERTY(QString promptVersionLine READ promptVersionLine NOTIFY promptChanged)
    Q_PROPERTY(QStringList promptChangelog READ promptChangelog NOTIFY promptChanged)
    Q_PROPERTY(bool promptCanDownload READ promptCanDownload NOTIFY promptChanged)

public:
    static constexpr int kPromptChangelogLines = 3;

    UpdateGate(ShellContext &context, UpdatesRoute &route, QObject *parent = nullptr);
    ~UpdateGate() override;

    bool promptOpen() const { return _updatePromptOpen; }
    bool checkRunning() const { return _updateCheckRunning; }
    QString promptHeading() const;
    QString promptVersionLine() const;
    QStringList promptChangelog() const;
    bool promptCanDownload() const { return _promptManifest && _promptManifest->canDownload(); }

    // "Обновить": closes the prompt and opens the updates page with its manifest, starting
    // by itself.
    Q_INVOKABLE void acceptPrompt();
    // The close button: the version is not offered again.
    Q_INVOKABLE void closePrompt();
    // Off screen for good: an open prompt closes unanswered.
    void dispose();

    QCoro::Task<> _checkRequiredUpdateSilently();
    QCoro::Task<> _openForcedUpdateRoute(VantrelUpdateManifest manifest);
    static bool _isUpdatePromptDismissed(const VantrelUpdateManifest &manifest);
    static void _dismissUpdatePrompt(const VantrelUpdateManifest &manifest);
    static QString _updatePromptDismissKey(const VantrelUpdateManifest &manifest);

signals:
    void promptChanged();

private:
    QCoro::Task<std::optional<VantrelUpdateManifest>> _offeredUpdate();
    void _closePromptDialog();

    ShellContext &_context;
    UpdatesRoute &_route;
    bool _updateCheckRunning = false;
    bool _updatePromptOpen = false;
    std::optional<QString> _updatePromptVersion;
    std::optional<VantrelUpdateManifest> _promptManifest;
    std::shared_ptr<AsyncEvent> _promptClosed;
};

}  // namespace vantrel
