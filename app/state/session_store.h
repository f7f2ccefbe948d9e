#pragma once
// The signed-in session of the current Windows user: "session.dat" in the per-user state
// directory, machine-protected. Plain "session.json" files and the directories of earlier
// layouts are still read, and a session found there is stored again protected.

#include "app/state/json_values.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

struct Session {
    QString accessToken;  // a session with an empty token does not exist
    QString email;
    QString apiBaseUrl;  // normalised base URL of the API that issued it
    bool emailVerified = false;
    bool emailConfirmationRequired = false;
    std::optional<QString> phone;
    bool phoneVerified = false;

    // The developer session: no plan, billing or configuration requests.
    bool isQaSample() const { return accessToken == QStringLiteral("qa-sample"); }

    static Session fromJson(const Json &object);
    // Keys in declaration order; "phone" is null when absent.
    Json toJson() const;
    Session copyWith(QString newApiBaseUrl) const;

    bool operator==(const Session &) const = default;
};

class SessionStore {
public:
    // None when nothing readable is stored; never throws.
    QCoro::Task<std::optional<Session>> read() const;
    // Throws when the session cannot be stored protected; nothing is written in the clear.
    QCoro::Task<> write(Session session) const;
    // Forgets the session here and in the API client; files of earlier layouts stay.
    QCoro::Task<> clear() const;

    static QCoro::Task<QString> _appDirPath();
    static QString _file(const QString &directory);        // session.json
    static QString _secureFile(const QString &directory);  // session.dat
};

}  // namespace vantrel
