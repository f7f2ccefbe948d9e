#pragma once
// Advertising-backed free sessions are not offered, but the shell's other concerns still
// consult them at fixed points: before provisioning for a connect, at start and on return to
// the foreground, and after a successful provisioning, an invalid session or a disconnect.
// Those hooks live here so that offering such sessions one day changes only this file.

#include "app/shell/shell_context.h"
#include "app/shell/shell_timer.h"

namespace vantrel {

class FreeAdSession {
public:
    static constexpr char kExpiresAtKey[] = "vantrel.free_ad_session.expires_at";

    explicit FreeAdSession(ShellContext &context) : _freeAdSessionTimer(context) {}

    // Nothing to watch: connecting needs no advertising reward.
    bool _ensureAdRewardForConnect() const { return true; }
    // Nothing starts a free session, so there is never one to resume.
    void _restoreFreeAdSessionTimer() {}
    // Cancels the free-session timer and forgets a stored expiry (a leftover of earlier
    // versions); errors of the store are ignored.
    void _cancelFreeAdSessionTimer();

private:
    ShellTimer _freeAdSessionTimer;
};

}  // namespace vantrel
