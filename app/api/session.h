#pragma once
// The signed-in session: what a sign-in answers, what the session store keeps and what
// every authenticated request carries.

#include "app/foundation/json_values.h"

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
    bool isQaSample() const;

    static Session fromJson(const Json &object);
    // Keys in declaration order; "phone" is null when absent.
    Json toJson() const;
    Session copyWith(QString newApiBaseUrl) const;

    bool operator==(const Session &) const = default;
};

}  // namespace vantrel
