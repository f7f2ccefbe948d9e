#pragma once
// Files in the machine-wide directories belong to the user who wrote them: another user can
// neither read nor replace them. When such a file stands where this user must write (the
// configuration or a shared state file a previous user left behind), only the privileged
// service may remove it, and it decides whether this user may (not while that user's
// tunnel runs). The stores cannot reach the service themselves - its client belongs to the
// tunnel backend - so the start-up installs the request here; without one nothing is
// removed.

#include <QCoroTask>
#include <QString>

#include <functional>

namespace vantrel {

// Asks for the removal of the file at the Windows path; true once it is gone.
using ForeignFileRemover = std::function<QCoro::Task<bool>(QString windowsPath)>;

void installForeignFileRemover(ForeignFileRemover remover);

// True when the file at `windowsPath` belonged to another user and is gone now; false when
// there is no such file, no remover, or the removal was refused.
QCoro::Task<bool> removeForeignFile(QString windowsPath);

}  // namespace vantrel
