#pragma once
// The service's answers to the sign-in and contact requests, read into records where they
// arrive; the screens' state objects work with these, never with JSON.

#include "app/foundation/json_values.h"

#include <QString>

#include <optional>

namespace vantrel {

// auth/challenge/start
struct AuthChallengeAnswer {
    QString email;           // where the code went: the answer's "email", else the address asked for
    QString deliveryStatus;  // empty when absent
    bool deliveryReady = false;

    static AuthChallengeAnswer fromJson(const Json &object, const QString &requestedEmail);
};

// auth/phone/start
struct PhoneStartAnswer {
    std::optional<QString> phone;
    bool phoneVerified = false;
    QString deliveryStatus;

    static PhoneStartAnswer fromJson(const Json &object);
};

// auth/phone/verify
struct PhoneVerifyAnswer {
    bool ok = false;
    std::optional<QString> phone;
    QString status;

    static PhoneVerifyAnswer fromJson(const Json &object);
};

// auth/phone/status
struct PhoneStatusAnswer {
    std::optional<QString> phone;  // trimmed; none when empty
    bool phoneVerified = false;

    static PhoneStatusAnswer fromJson(const Json &object);
};

// auth/email/status
struct EmailStatusAnswer {
    bool emailVerified = false;
    bool emailConfirmationRequired = false;

    static EmailStatusAnswer fromJson(const Json &object);
};

}  // namespace vantrel
