#pragma once
// Accounts of the development service: password registration and sign-in, sign-in with
// an e-mail code, phone binding with an SMS code, contact status and bearer tokens.
//
// State: "users" (id -> user), "tokens" (sha256 of token -> {userId, createdAt}),
// "emailChallenges" (address -> pending code), "phoneChallenges" (user id -> pending code),
// "rateLimits" (rate_limits.h).
// Codes and tokens are kept only as hashes.

#include "service_context.h"

#include <optional>
#include <string>

namespace vantrel::devstack {

constexpr int kMaxCodeAttempts = 5;

class Accounts {
public:
    Accounts(Json &state, const ServiceContext &context) : _state(state), _context(context) {}

    Reply registerUser(const Json &body);
    Reply login(const Json &body);
    // E-mail codes, limited per address and per client address (rate_limits.h).
    Reply startChallenge(const Json &body, const std::string &clientAddress);
    Reply verifyChallenge(const Json &body, const std::string &clientAddress);

    Reply startPhone(const std::string &userId, const Json &body);
    Reply verifyPhone(const std::string &userId, const Json &body);
    Reply phoneStatus(const std::string &userId) const;
    Reply emailStatus(const std::string &userId) const;

    // The user id behind an "Authorization" header, or the 401 answer to give instead.
    std::optional<std::string> authenticate(const std::string &authorization, Reply &refusal) const;
    // Invalidates every token of the user; answers how many were removed.
    int revokeTokens(const std::string &userId);

private:
    Json &createUser(const std::string &email);
    Reply sessionAnswer(Json user);  // a copy: issuing the token may add a section
    Json *userWithVerifiedPhone(const std::string &phone, const std::string &exceptUserId);

    Json &_state;
    const ServiceContext &_context;
};

// Trimmed and lower-cased; none when it is not a plausible address.
std::optional<std::string> normaliseEmail(const std::string &text);
// "+" and 10 to 15 digits, after dropping blanks, dashes, dots and brackets; none otherwise.
std::optional<std::string> normalisePhone(const std::string &text);
// Characters, not bytes: "пароль" is six long.
size_t utf8Length(const std::string &text);

Json *findUserByEmail(Json &state, const std::string &email);
Json *findUser(Json &state, const std::string &userId);

}  // namespace vantrel::devstack
