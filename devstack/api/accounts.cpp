/*
 * Implements the development service's account logic over one shared JSON state document. Each
 * public method normalises its request body, reads or changes sections of _state such as users,
 * tokens and pending challenges, and answers with okReply or errorReply. Password sign-in and
 * e-mail code sign-in both end in sessionAnswer, which issues a bearer token kept only as its
 * SHA-256 hash; authenticate later maps a presented token back to a user id. Code challenges are
 * salted hashes with an expiry and an attempt counter, and e-mail code requests and failures pass
 * through RateLimits first.
 */
#include "accounts.h"

#include "billing.h"
#include "rate_limits.h"
#include "secrets.h"

#include <cctype>
#include <regex>

namespace vantrel::devstack {
namespace {

// Adding a key to an ordered JSON object copies its members when the storage grows, so a
// reference into the document must not be held across adding a section.
Json &section(Json &state, const char *name) {
    // Creates or replaces the section when it is absent or not an object, so callers can index
    // into it without type checks.
    if (!state.contains(name) || !state[name].is_object()) state[name] = Json::object();
    return state[name];
}

// A missing or unparsable expiresAt counts as expired, so a malformed challenge is never judged on
// its code.
bool expired(const Json &challenge, TimePoint now) {
    const auto expiresAt = parseIsoUtc(textOf(challenge, "expiresAt"));
    return !expiresAt || now >= *expiresAt;
}

// Recomputes the salted hash of the offered code with the stored salt and compares it with the
// stored hash.
bool codeMatches(const Json &challenge, const std::string &code) {
    return sameText(codeHash(textOf(challenge, "salt"), code), textOf(challenge, "codeHash"));
}

// Each challenge gets its own random salt, so equal codes give different stored hashes; attempts
// starts at zero for countFailedAttempt.
Json newChallenge(const std::string &code, TimePoint expiresAt, TimePoint now) {
    const std::string salt = randomHex(8);
    return Json{
        {"codeHash", codeHash(salt, code)}, {"salt", salt}, {"createdAt", isoUtc(now)}, {"expiresAt", isoUtc(expiresAt)}, {"attempts", 0}};
}

// Counts a wrong code; the challenge is spent after the last allowed attempt.
void countFailedAttempt(Json &challenges, const std::string &key) {
    // With kMaxCodeAttempts at 5, the fifth wrong code raises attempts to 5 and erases the
    // challenge, so a new code must be requested.
    Json &challenge = challenges[key];
    challenge["attempts"] = challenge.value("attempts", 0) + 1;
    if (challenge["attempts"].get<int>() >= kMaxCodeAttempts) challenges.erase(key);
}

}  // namespace

std::optional<std::string> normaliseEmail(const std::string &text) {
    static const std::regex pattern(R"(^[^@\s"<>(),;:]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}$)");
    std::string email = trimmed(text);
    if (email.empty() || email.size() > 254 || !std::regex_match(email, pattern)) return std::nullopt;
    for (char &c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return email;
}

std::optional<std::string> normalisePhone(const std::string &text) {
    std::string compact;
    // Only these separators are dropped; any other character, such as a letter or an inner '+',
    // makes the match fail.
    for (char c : trimmed(text))
        if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')') compact += c;
    static const std::regex pattern(R"(^\+?[0-9]{10,15}$)");
    if (!std::regex_match(compact, pattern)) return std::nullopt;
    // Example: "8 (912) 345-67-89" compacts to "89123456789", eleven digits, and becomes
    // "+89123456789"; a leading '+' is kept as it is.
    return compact[0] == '+' ? compact : "+" + compact;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each multi-byte character
// counts once.
size_t utf8Length(const std::string &text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// Unlike section, this never creates users; the pointer points into the document, so by the rule
// noted at section it must not be held across adding a member to users.
Json *findUser(Json &state, const std::string &userId) {
    if (!state.contains("users") || !state["users"].contains(userId)) return nullptr;
    return &state["users"][userId];
}

// Linear scan with exact comparison, so the caller must pass an already normalised address; the
// first match wins.
Json *findUserByEmail(Json &state, const std::string &email) {
    if (!state.contains("users")) return nullptr;
    for (auto &[id, user] : state["users"].items())
        if (textOf(user, "email") == email) return &user;
    return nullptr;
}

// The new user has no password, unverified contacts, a trial subscription and the default
// selection; the returned reference must be used before any other section is added.
Json &Accounts::createUser(const std::string &email) {
    const std::string id = "u_" + randomHex(8);
    const TimePoint now = _context.now();
    Json &user = section(_state, "users")[id];
    user = Json{{"id", id},
                {"email", email},
                {"passwordHash", nullptr},
                {"createdAt", isoUtc(now)},
                {"emailVerified", false},
                {"phone", ""},
                {"phoneVerified", false},
                {"subscription", trialSubscription(now)},
                {"selection", defaultSelection()}};
    return user;
}

// The plain token goes back to the client only; tokens is keyed by its sha256Hex, which
// authenticate recomputes from the presented token.
Reply Accounts::sessionAnswer(const Json user) {
    const std::string token = newAccessToken();
    section(_state, "tokens")[sha256Hex(token)] = Json{{"userId", user["id"]}, {"createdAt", isoUtc(_context.now())}};
    return okReply(Json{{"accessToken", token},
                        {"tokenType", "bearer"},
                        {"email", user["email"]},
                        {"userId", user["id"]},
                        {"emailVerified", user["emailVerified"]}});
}

// Checks run as address, password length, then duplicate; length is in characters, so "abc12"
// fails with five.
Reply Accounts::registerUser(const Json &body) {
    const auto email = normaliseEmail(textOf(body, "email"));
    if (!email) return errorReply(400, "invalid email");
    const std::string password = textOf(body, "password");
    if (utf8Length(password) < 6) return errorReply(400, "password too short");
    if (findUserByEmail(_state, *email)) return errorReply(409, "user already exists");
    Json &user = createUser(*email);
    user["passwordHash"] = hashPassword(password);
    _context.note("account registered email=" + *email);
    return sessionAnswer(user);
}

// A malformed or unknown address and a user without a password, such as one created by an e-mail
// code, all give the same 401, since stored is empty in each case.
Reply Accounts::login(const Json &body) {
    const auto email = normaliseEmail(textOf(body, "email"));
    Json *user = email ? findUserByEmail(_state, *email) : nullptr;
    const std::string stored = user ? textOf(*user, "passwordHash") : std::string();
    if (stored.empty() || !passwordMatches(textOf(body, "password"), stored)) return errorReply(401, "invalid credentials");
    return sessionAnswer(*user);
}

// Limits are counted before delivery is considered, so a request answered with "failed" still uses
// up the allowance; on "failed" no challenge is written, so an earlier code stays valid.
Reply Accounts::startChallenge(const Json &body, const std::string &clientAddress) {
    if (textOf(body, "method") != "email_code") return errorReply(400, "unsupported method");
    const auto email = normaliseEmail(textOf(body, "email"));
    if (!email) return errorReply(400, "invalid email");
    RateLimits limits(_state, _context.now());
    const std::vector<RateKey> requests{{kCodeRequestsPerEmail, *email}, {kCodeRequestsPerClient, clientAddress}};
    if (auto refused = limits.refusal(requests, "code requests")) return *refused;
    limits.count(requests);
    const std::string delivery = stateSetting(_state, "emailDelivery", "sent");
    if (delivery == "failed") return okReply(Json{{"email", *email}, {"deliveryStatus", "failed"}, {"deliveryReady", false}});
    const TimePoint now = _context.now();
    const std::string code = newFourDigitCode();
    // A new code replaces the one sent before.
    section(_state, "emailChallenges")[*email] = newChallenge(code, now + _context.codeLifetime, now);
    _context.codes->deliver(CodeDelivery{"email", *email, code, "sign-in", now + _context.codeLifetime});
    return okReply(Json{
        {"email", *email}, {"deliveryStatus", delivery}, {"deliveryReady", true}, {"expiresInSeconds", _context.codeLifetime.count()}});
}

Reply Accounts::verifyChallenge(const Json &body, const std::string &clientAddress) {
    if (textOf(body, "method") != "email_code") return errorReply(400, "unsupported method");
    const auto email = normaliseEmail(textOf(body, "email"));
    if (!email) return errorReply(400, "invalid email");
    // Past the limit not even the right code is judged: otherwise guessing would go on.
    RateLimits limits(_state, _context.now());
    const std::vector<RateKey> failures{{kFailedChecksPerEmail, *email}, {kFailedChecksPerClient, clientAddress}};
    if (auto refused = limits.refusal(failures, "wrong codes")) return *refused;
    Json &challenges = section(_state, "emailChallenges");
    // A missing challenge (never requested, expired, or spent by attempts) answers 401 without
    // counting a failure.
    if (!challenges.contains(*email)) return errorReply(401, "code expired or not requested");
    // An expired challenge is erased here, so the next attempt reports it as not requested.
    if (expired(challenges[*email], _context.now())) {
        challenges.erase(*email);
        return errorReply(401, "code expired");
    }
    // The entered code is trimmed; a wrong one counts against the challenge's attempts and against
    // the per-address and per-client failure limits.
    if (!codeMatches(challenges[*email], trimmed(textOf(body, "code")))) {
        countFailedAttempt(challenges, *email);
        limits.count(failures);
        return errorReply(401, "invalid_code");
    }
    // Erasing first makes each code work once; an address without an account gets one here, with
    // no password, so it can sign in only by code.
    challenges.erase(*email);
    Json *user = findUserByEmail(_state, *email);
    if (!user) {
        user = &createUser(*email);
        _context.note("account created by e-mail code email=" + *email);
    }
    (*user)["emailVerified"] = true;
    return sessionAnswer(*user);
}

// Skips exceptUserId so re-binding one's own number is not blocked; only verified bindings
// conflict.
Json *Accounts::userWithVerifiedPhone(const std::string &phone, const std::string &exceptUserId) {
    for (auto &[id, user] : section(_state, "users").items())
        if (id != exceptUserId && textOf(user, "phone") == phone && user.value("phoneVerified", false)) return &user;
    return nullptr;
}

Reply Accounts::startPhone(const std::string &userId, const Json &body) {
    const auto phone = normalisePhone(textOf(body, "phone"));
    if (!phone) return errorReply(400, "invalid phone");
    // Checked here and again in verifyPhone, since another account may verify the same number in
    // between.
    if (userWithVerifiedPhone(*phone, userId)) return errorReply(409, "phone already bound to another account");
    // Dereferenced unchecked: the caller must pass an existing user id, such as one from
    // authenticate.
    Json &user = *findUser(_state, userId);
    // Already bound and verified for this user: nothing is sent and the answer is not_required.
    if (textOf(user, "phone") == *phone && user.value("phoneVerified", false))
        return okReply(Json{{"phone", *phone}, {"phoneVerified", true}, {"deliveryStatus", "not_required"}});
    const std::string delivery = stateSetting(_state, "smsDelivery", "sent");
    if (delivery == "failed") return okReply(Json{{"phone", *phone}, {"phoneVerified", false}, {"deliveryStatus", "failed"}});
    const TimePoint now = _context.now();
    const std::string code = newFourDigitCode();
    // The challenge keeps the phone so a code entered for another number is refused; a new start
    // replaces the user's previous challenge.
    Json challenge = newChallenge(code, now + _context.codeLifetime, now);
    challenge["phone"] = *phone;
    section(_state, "phoneChallenges")[userId] = challenge;
    _context.codes->deliver(CodeDelivery{"sms", *phone, code, "phone-binding", now + _context.codeLifetime});
    return okReply(Json{
        {"phone", *phone}, {"phoneVerified", false}, {"deliveryStatus", delivery}, {"expiresInSeconds", _context.codeLifetime.count()}});
}

// Unlike the e-mail flow, failures answer 200 with ok false and a status, and are counted only in
// the challenge's attempts.
Reply Accounts::verifyPhone(const std::string &userId, const Json &body) {
    const auto phone = normalisePhone(textOf(body, "phone"));
    if (!phone) return errorReply(400, "invalid phone");
    const auto answer = [&](bool ok, const char *status) {
        return okReply(Json{{"ok", ok}, {"phone", *phone}, {"status", status}, {"phoneVerified", ok}});
    };
    Json &challenges = section(_state, "phoneChallenges");
    // A challenge for a different number is reported as expired, without counting an attempt.
    if (!challenges.contains(userId) || textOf(challenges[userId], "phone") != *phone) return answer(false, "expired");
    if (expired(challenges[userId], _context.now())) {
        challenges.erase(userId);
        return answer(false, "expired");
    }
    if (!codeMatches(challenges[userId], trimmed(textOf(body, "code")))) {
        countFailedAttempt(challenges, userId);
        return answer(false, "invalid_code");
    }
    challenges.erase(userId);
    // The challenge is already spent, so after this conflict a fresh code is needed.
    if (userWithVerifiedPhone(*phone, userId)) return errorReply(409, "phone already bound to another account");
    Json &user = *findUser(_state, userId);
    user["phone"] = *phone;
    user["phoneVerified"] = true;
    _context.note("phone bound email=" + textOf(user, "email") + " phone=" + *phone);
    return answer(true, "verified");
}

// While a binding is pending the pending number is shown; once verified, the stored number stays
// shown even if a new challenge exists.
Reply Accounts::phoneStatus(const std::string &userId) const {
    const Json &user = _state["users"][userId];
    std::string phone = textOf(user, "phone");
    bool verified = user.value("phoneVerified", false);
    if (!verified && _state.contains("phoneChallenges") && _state["phoneChallenges"].contains(userId))
        phone = textOf(_state["phoneChallenges"][userId], "phone");
    return okReply(Json{{"phone", phone}, {"phoneVerified", verified}});
}

Reply Accounts::emailStatus(const std::string &userId) const {
    const Json &user = _state["users"][userId];
    // Confirmation is reported as required only when the setting is the text "true" and the user
    // is not yet verified.
    const bool required = stateSetting(_state, "emailConfirmationRequired", "false") == "true";
    return okReply(Json{{"email", user["email"]},
                        {"emailVerified", user.value("emailVerified", false)},
                        {"emailConfirmationRequired", required && !user.value("emailVerified", false)}});
}

// The prefix must be exactly "Bearer " with that case; "bearer abc" or an empty header gives "Not
// authenticated", while an unknown token or one whose user is gone gives "Invalid token".
std::optional<std::string> Accounts::authenticate(const std::string &authorization, Reply &refusal) const {
    const std::string prefix = "Bearer ";
    const std::string token = authorization.rfind(prefix, 0) == 0 ? trimmed(authorization.substr(prefix.size())) : "";
    if (token.empty()) {
        refusal = errorReply(401, "Not authenticated");
        return std::nullopt;
    }
    const std::string key = sha256Hex(token);
    if (_state.contains("tokens") && _state["tokens"].contains(key)) {
        const std::string userId = textOf(_state["tokens"][key], "userId");
        if (_state.contains("users") && _state["users"].contains(userId)) return userId;
    }
    refusal = errorReply(401, "Invalid token");
    return std::nullopt;
}

// Builds a new tokens object from the records kept instead of erasing members while iterating over
// items().
int Accounts::revokeTokens(const std::string &userId) {
    Json &tokens = section(_state, "tokens");
    Json kept = Json::object();
    int removed = 0;
    for (auto &[key, record] : tokens.items()) {
        if (textOf(record, "userId") == userId)
            ++removed;
        else
            kept[key] = record;
    }
    tokens = kept;
    return removed;
}

}  // namespace vantrel::devstack
