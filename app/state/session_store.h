#pragma once
// The signed-in session of the current Windows user: "session.dat" in the per-user state
// directory, machine-protected. Plain "session.json" files and the directories of earlier
// layouts are still read; a session found there is stored again protected, and the plain
// copies are removed once it is.

#include "app/api/session.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

class SessionStore {
public:
    // None when nothing readable is stored; never throws.
    QCoro::Task<std::optional<Session>> read() const;
    // Throws when the session cannot be stored protected; nothing is written in the clear.
    // Once it is stored, the plain session files this user's reads would find are removed.
    QCoro::Task<> write(Session session) const;
    // Forgets the session in the API client and removes every file read() would take a
    // session from (this user's legacy directories included); never throws.
    QCoro::Task<> clear() const;

    static QCoro::Task<QString> _appDirPath();
    static QString _file(const QString &directory);        // session.json
    static QString _secureFile(const QString &directory);  // session.dat
};

}  // namespace vantrel
