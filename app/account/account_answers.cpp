/*
 * Reads the service's JSON answers into plain records: each fromJson pulls fixed keys through
 * jsonTextOf and jsonIsTrue, and a missing text either stays an empty optional or becomes an empty
 * string, as the field's type says.
 */
#include "app/account/account_answers.h"

namespace vantrel {

AuthChallengeAnswer AuthChallengeAnswer::fromJson(const Json &object, const QString &requestedEmail) {
    return {jsonTextOf(object, "email").value_or(requestedEmail), jsonTextOf(object, "deliveryStatus").value_or(QString()),
            jsonIsTrue(object, "deliveryReady")};
}

PhoneStartAnswer PhoneStartAnswer::fromJson(const Json &object) {
    return {jsonTextOf(object, "phone"), jsonIsTrue(object, "phoneVerified"), jsonTextOf(object, "deliveryStatus").value_or(QString())};
}

PhoneVerifyAnswer PhoneVerifyAnswer::fromJson(const Json &object) {
    return {jsonIsTrue(object, "ok"), jsonTextOf(object, "phone"), jsonTextOf(object, "status").value_or(QString())};
}

PhoneStatusAnswer PhoneStatusAnswer::fromJson(const Json &object) {
    const QString phone = jsonTextOf(object, "phone").value_or(QString()).trimmed();
    // A phone of only spaces, e.g. "  ", trims to empty and becomes none, so callers need only
    // test for a value.
    return {phone.isEmpty() ? std::nullopt : std::optional<QString>(phone), jsonIsTrue(object, "phoneVerified")};
}

EmailStatusAnswer EmailStatusAnswer::fromJson(const Json &object) {
    return {jsonIsTrue(object, "emailVerified"), jsonIsTrue(object, "emailConfirmationRequired")};
}

}  // namespace vantrel
