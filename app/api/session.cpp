/*
 * Converts a Session to and from its JSON object, and derives a copy with another API base.
 * fromJson turns absent text into empty strings and absent flags into false, and normalises the
 * base through vantrelNormalizeBaseUrl.
 */
#include "app/api/session.h"

#include "app/api/corlix_api.h"

namespace vantrel {

using namespace Qt::StringLiterals;

bool Session::isQaSample() const {
    // Only this exact token marks the sample session; no other field is consulted.
    return accessToken == u"qa-sample"_s;
}

Session Session::fromJson(const Json &object) {
    Session session;
    session.accessToken = jsonTextOf(object, "accessToken").value_or(QString());
    session.email = jsonTextOf(object, "email").value_or(QString());
    session.apiBaseUrl = vantrelNormalizeBaseUrl(jsonTextOf(object, "apiBaseUrl").value_or(QString()));
    session.emailVerified = jsonIsTrue(object, "emailVerified");
    session.emailConfirmationRequired = jsonIsTrue(object, "emailConfirmationRequired");
    // Unlike email, a missing phone stays absent rather than becoming an empty string. That lets
    // toJson write it back as null.
    session.phone = jsonTextOf(object, "phone");
    session.phoneVerified = jsonIsTrue(object, "phoneVerified");
    return session;
}

Json Session::toJson() const {
    Json object = Json::object();
    object["accessToken"] = utf8(accessToken);
    object["email"] = utf8(email);
    object["apiBaseUrl"] = utf8(apiBaseUrl);
    object["emailVerified"] = emailVerified;
    object["emailConfirmationRequired"] = emailConfirmationRequired;
    object["phone"] = phone ? Json(utf8(*phone)) : Json(nullptr);
    object["phoneVerified"] = phoneVerified;
    return object;
}

Session Session::copyWith(QString newApiBaseUrl) const {
    Session next = *this;
    // The new base is stored as given, without the normalisation that fromJson applies.
    next.apiBaseUrl = std::move(newApiBaseUrl);
    return next;
}

}  // namespace vantrel
