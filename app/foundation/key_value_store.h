#pragma once
// The platform's key-value preferences store: the registry under the current user's
// "Software\Vantrel\Vantrel" on Windows, the user's configuration directory elsewhere. It
// keeps small per-user facts that do not belong in prefs.json (an update prompt dismissed,
// a free session's expiry).

#include <QSettings>

#include <memory>

namespace vantrel {

std::unique_ptr<QSettings> vantrelKeyValueStore();

}  // namespace vantrel
