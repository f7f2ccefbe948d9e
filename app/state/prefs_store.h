#pragma once
// "prefs.json" in the machine-wide state directory: one set of preferences for every user
// of the machine. Reading never fails; patches of this process run one after another, and
// each rewrite replaces the file in one step.

#include "app/state/prefs.h"

#include <QCoroTask>

namespace vantrel {

class PrefsStore {
public:
    QCoro::Task<Prefs> readPrefs() const;
    // Sets the given keys (new ones at the end, existing ones in place) and keeps every
    // other key of the file. Throws when the file cannot be written, and when it exists but
    // cannot be read (the patch would lose the keys it cannot see).
    QCoro::Task<> patch(Json changes) const;

    QCoro::Task<QString> _file() const;
    QCoro::Task<Json> _readMap() const;
    QCoro::Task<> _writeMap(Json map) const;
};

}  // namespace vantrel
