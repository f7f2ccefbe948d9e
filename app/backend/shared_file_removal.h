#pragma once
// The request the start-up installs for the stores (app/state/foreign_file_removal.h):
// VantrelService removes another user's file from the shared data directory when the
// caller may take it over. Its reply goes to backend.log like every reply of the service.

#include <QCoroTask>
#include <QString>

namespace vantrel {

// True when the service removed the file at `windowsPath` (or found nothing there); false
// for a path outside the data directory, and when the service is unreachable or refuses.
QCoro::Task<bool> removeSharedFileThroughService(QString windowsPath);

}  // namespace vantrel
