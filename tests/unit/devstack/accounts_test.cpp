// Accounts of the development service: the registration and sign-in answers the client's
// messages are built on, code challenges with expiry and attempt limits, phone binding.

#include "accounts.h"
#include "devstack_fixture.h"

using namespace vantrel::devstack;
using namespace vantrel::devstack::test;

namespace {

// Fixture for the account tests; the two helpers below send the phone-binding requests under a
// given account's token.
class AccountsTest : public DevstackTest {
protected:
    // Sends a number as typed, so tests can check how the service normalizes it and what it
    // refuses.
    Reply phoneStart(const std::string &token, const std::string &phone) {
        return call("POST", "/api/v1/auth/phone/start", {{"phone", phone}}, token);
    }
    // The phone and code are sent as given, so a verify may name a different number, or the same
    // number in another form, than the one the code was sent to.
    Reply phoneVerify(const std::string &token, const std::string &phone, const std::string &code) {
        return call("POST", "/api/v1/auth/phone/verify", {{"phone", phone}, {"code", code}}, token);
    }
};

// The first account is registered before the cases run, so the duplicate cases have something to
// collide with.
TEST_F(AccountsTest, RegistrationRules) {
    signUp("ann@example.com");
    struct Case {
        const char *email;
        const char *password;
        int status;
        const char *detail;
    };
    // Each case runs against the same state, so an accepted case registers its address and later
    // cases must use other ones. Password length is counted in characters, not bytes: five
    // Cyrillic letters are ten UTF-8 bytes and still refused, while six characters pass, so the
    // limit is six characters.
    const Case cases[] = {
        {"ann@example.com", "secret1", 409, "user already exists"},
        {"  ANN@Example.COM ", "secret1", 409, "user already exists"},  // same address, other spelling
        {"ann@example", "secret1", 400, "invalid email"},
        {"no-at-sign.example.com", "secret1", 400, "invalid email"},
        {"", "secret1", 400, "invalid email"},
        {"bob@example.com", "12345", 400, "password too short"},
        {"bob@example.com", "", 400, "password too short"},
        {"bob@example.com", "пятьс", 400, "password too short"},  // 5 letters, 10 bytes
        {"bob@example.com", "шесть!", 200, nullptr},              // 6 letters
        {"eve@example.com", "      ", 200, nullptr},              // six blanks are a password as typed
    };
    for (const auto &c : cases) {
        const Reply reply = call("POST", "/api/v1/auth/register", {{"email", c.email}, {"password", c.password}});
        EXPECT_EQ(reply.status, c.status) << c.email << " / " << c.password;
        // A refusal must carry the exact detail text; an accepted registration must instead return
        // a non-empty access token.
        if (c.detail)
            EXPECT_EQ(textOf(reply.body, "detail"), c.detail) << c.email;
        else
            EXPECT_FALSE(textOf(reply.body, "accessToken").empty());
    }
}

// Signing in with secret1 only succeeds if signUp registered that password, so this test depends
// on the fixture's default.
TEST_F(AccountsTest, LoginAnswersSessionOrUnauthorized) {
    signUp("ann@example.com");
    const Reply ok = call("POST", "/api/v1/auth/login", {{"email", "Ann@Example.com"}, {"password", "secret1"}});
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(textOf(ok.body, "email"), "ann@example.com");
    // rfind with start position 0 only matches at the front, so this checks that the token starts
    // with vt_.
    EXPECT_EQ(textOf(ok.body, "accessToken").rfind("vt_", 0), 0u);

    // A code-only account has no password to match.
    startCode("code@example.com");
    // The account is created by a verified code, not by registration, so it has no password and
    // the empty password below must not match it.
    ASSERT_EQ(verifyCode("code@example.com", codes.lastCodeTo("code@example.com")).status, 200);

    // Covers a wrong password, an unknown address, a code-only account and empty input; every one
    // must get the same 401 and detail, whatever the reason.
    const std::pair<const char *, const char *> refused[] = {
        {"ann@example.com", "secret2"}, {"nobody@example.com", "secret1"}, {"code@example.com", ""}, {"", ""}};
    for (const auto &[email, password] : refused) {
        const Reply reply = call("POST", "/api/v1/auth/login", {{"email", email}, {"password", password}});
        EXPECT_EQ(reply.status, 401) << email;
        EXPECT_EQ(textOf(reply.body, "detail"), "invalid credentials");
    }
}

// The token is accepted, then a token with one extra character appended, then the same token after
// revocation.
TEST_F(AccountsTest, TokensAreCheckedAndRevocable) {
    const std::string token = signUp("ann@example.com");
    EXPECT_EQ(call("GET", "/api/v1/auth/email/status", {}, token).status, 200);

    // A valid token with one extra character must fail, so the check compares the whole token, not
    // a prefix.
    const Reply forged = call("GET", "/api/v1/auth/email/status", {}, token + "x");
    EXPECT_EQ(forged.status, 401);
    // The client signs out on a 401 whose text mentions a token.
    EXPECT_NE(textOf(forged.body, "detail").find("token"), std::string::npos);

    // Only hashes of tokens are stored.
    EXPECT_EQ(state().dump().find(token), std::string::npos);

    // Revocation goes straight through Accounts inside a store transaction, bypassing HTTP; signUp
    // issued one token, so exactly one is revoked.
    store.transact([&](Json &s) {
        const std::string userId = textOf(*findUserByEmail(s, "ann@example.com"), "id");
        EXPECT_EQ(Accounts(s, context).revokeTokens(userId), 1);
    });
    // The same token that passed above is now refused, so the check reads the stored token records
    // on each request.
    EXPECT_EQ(call("GET", "/api/v1/auth/email/status", {}, token).status, 401);
}

// Starting a code sign-in for an unknown address sends a code and creates the account on
// verification.
TEST_F(AccountsTest, EmailCodeSignsInAndVerifiesTheAddress) {
    // Surrounding blanks and upper case in the address are removed before the challenge is stored
    // and echoed back.
    const Reply started = startCode(" New@Example.com ");
    ASSERT_EQ(started.status, 200);
    EXPECT_EQ(textOf(started.body, "email"), "new@example.com");
    EXPECT_EQ(textOf(started.body, "deliveryStatus"), "sent");
    EXPECT_EQ(started.body["deliveryReady"], true);
    ASSERT_EQ(codes.deliveries.size(), 1u);
    EXPECT_EQ(codes.deliveries[0].channel, "email");
    EXPECT_EQ(codes.deliveries[0].code.size(), 4u);
    // The fake clock stands still between the start and this check, so the expiry is exactly 600
    // seconds after start.
    EXPECT_EQ(codes.deliveries[0].expiresAt, now + std::chrono::seconds(600));
    // The code as a quoted JSON string must not appear anywhere in the stored state, so only a
    // derived form of it is kept.
    EXPECT_EQ(state().dump().find("\"" + codes.deliveries[0].code + "\""), std::string::npos);

    // A successful verify both signs in and marks the address verified, which the status call
    // below confirms.
    const Reply signedIn = verifyCode("new@example.com", codes.lastCodeTo("new@example.com"));
    ASSERT_EQ(signedIn.status, 200);
    const std::string token = textOf(signedIn.body, "accessToken");
    EXPECT_EQ(call("GET", "/api/v1/auth/email/status", {}, token).body["emailVerified"], true);

    // Used once only.
    const Reply again = verifyCode("new@example.com", codes.lastCodeTo("new@example.com"));
    // A spent code is refused with a detail containing "expired", the same word a timed-out code
    // gets.
    EXPECT_EQ(again.status, 401);
    EXPECT_NE(textOf(again.body, "detail").find("expired"), std::string::npos);
}

// Expiry is checked at both sides of the 600-second limit.
TEST_F(AccountsTest, EmailCodeExpires) {
    startCode("ann@example.com");
    // One second before the limit the code still works.
    now += std::chrono::seconds(599);
    EXPECT_EQ(verifyCode("ann@example.com", codes.lastCodeTo("ann@example.com")).status, 200);

    // A fresh challenge starts at the advanced clock; adding exactly 600 seconds reaches its
    // expiry, which is already refused.
    startCode("ann@example.com");
    now += std::chrono::seconds(600);
    const Reply late = verifyCode("ann@example.com", codes.lastCodeTo("ann@example.com"));
    EXPECT_EQ(late.status, 401);
    EXPECT_EQ(textOf(late.body, "detail"), "code expired");
}

// The limit is counted in failed attempts: one fewer than kMaxCodeAttempts misses leaves the
// challenge alive, a full kMaxCodeAttempts misses end it.
TEST_F(AccountsTest, WrongCodesSpendTheChallenge) {
    startCode("ann@example.com");
    const std::string code = codes.lastCodeTo("ann@example.com");
    // The wrong code is chosen to differ from the real one, whatever the real one is.
    const std::string wrong = code == "0000" ? "0001" : "0000";
    for (int attempt = 1; attempt < kMaxCodeAttempts; ++attempt) {
        const Reply reply = verifyCode("ann@example.com", wrong);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(textOf(reply.body, "detail"), "invalid_code");
    }
    // With a limit of N, N−1 misses have been spent here, so the right code is still accepted.
    EXPECT_EQ(verifyCode("ann@example.com", code).status, 200) << "the right code still works before the limit";

    // A new challenge restarts the attempt count.
    startCode("ann@example.com");
    const std::string next = codes.lastCodeTo("ann@example.com");
    for (int attempt = 0; attempt < kMaxCodeAttempts; ++attempt) verifyCode("ann@example.com", next == "0000" ? "0001" : "0000");
    // After N misses the right code itself is refused.
    EXPECT_EQ(verifyCode("ann@example.com", next).status, 401) << "guessing ends the challenge";
}

// Starting again replaces the pending code rather than adding a second valid one.
TEST_F(AccountsTest, NewCodeReplacesTheOldOne) {
    startCode("ann@example.com");
    const std::string first = codes.lastCodeTo("ann@example.com");
    // A new random four-character code can equal the old one, so start again until it differs;
    // otherwise the refusal below would not show that the old code is dropped.
    do startCode("ann@example.com");
    while (codes.lastCodeTo("ann@example.com") == first);
    EXPECT_EQ(verifyCode("ann@example.com", first).status, 401);
    EXPECT_EQ(verifyCode("ann@example.com", codes.lastCodeTo("ann@example.com")).status, 200);
}

// A challenge method outside email codes and a malformed address are both refused with 400.
TEST_F(AccountsTest, ChallengeInputAndDeliverySettings) {
    EXPECT_EQ(call("POST", "/api/v1/auth/challenge/start", {{"method", "sms_code"}, {"email", "a@example.com"}}).status, 400);
    EXPECT_EQ(startCode("not-an-address").status, 400);

    // The delivery setting is read from the stored settings on each start, so changing it in the
    // state makes the next delivery fail.
    store.transact([](Json &s) { s["settings"]["emailDelivery"] = "failed"; });
    const Reply failed = startCode("ann@example.com");
    EXPECT_EQ(textOf(failed.body, "deliveryStatus"), "failed");
    EXPECT_EQ(failed.body["deliveryReady"], false);
    // A failed delivery records nothing in the fake mailer, while the reply still returns 200
    // fields telling the client it was not sent.
    EXPECT_TRUE(codes.deliveries.empty());
}

// Phone binding needs a signed-in account; a number too short to be valid is refused.
TEST_F(AccountsTest, PhoneBindingWithSmsCode) {
    const std::string token = signUp("ann@example.com");
    EXPECT_EQ(phoneStart(token, "12345").status, 400);

    // Spaces, brackets and dashes are stripped and the plus kept, and the code goes out on the sms
    // channel.
    const Reply started = phoneStart(token, "+7 (900) 123-45-67");
    ASSERT_EQ(started.status, 200);
    EXPECT_EQ(textOf(started.body, "phone"), "+79001234567");
    EXPECT_EQ(textOf(started.body, "deliveryStatus"), "sent");
    EXPECT_EQ(started.body["phoneVerified"], false);
    EXPECT_EQ(codes.deliveries.back().channel, "sms");

    const std::string code = codes.lastCodeTo("+79001234567");
    // Unlike the email sign-in, a wrong phone code answers 200 with ok false and a status string.
    const Reply wrong = phoneVerify(token, "+79001234567", code == "0000" ? "0001" : "0000");
    EXPECT_EQ(wrong.status, 200);
    EXPECT_EQ(wrong.body["ok"], false);
    EXPECT_EQ(textOf(wrong.body, "status"), "invalid_code");

    // The number is given without its plus here and still matches, so verify normalizes it the
    // same way as start.
    const Reply verified = phoneVerify(token, "79001234567", code);
    EXPECT_EQ(verified.body["ok"], true);
    EXPECT_EQ(textOf(verified.body, "phone"), "+79001234567");
    const Reply status = call("GET", "/api/v1/auth/phone/status", {}, token);
    EXPECT_EQ(textOf(status.body, "phone"), "+79001234567");
    EXPECT_EQ(status.body["phoneVerified"], true);

    // Starting again for the already verified number sends nothing and reports it as not required.
    const Reply repeat = phoneStart(token, "+79001234567");
    EXPECT_EQ(repeat.body["phoneVerified"], true);
    EXPECT_EQ(textOf(repeat.body, "deliveryStatus"), "not_required");

    // The number now belongs to this account.
    const std::string other = signUp("bob@example.com");
    // A verified number is bound to one account; another account asking for it gets 409.
    EXPECT_EQ(phoneStart(other, "+79001234567").status, 409);
}

// Without a sent code, or with a code for another number, verify answers with the status expired.
TEST_F(AccountsTest, PhoneCodeExpiresAndNeedsItsOwnNumber) {
    const std::string token = signUp("ann@example.com");
    EXPECT_EQ(textOf(phoneVerify(token, "+79001234567", "1234").body, "status"), "expired") << "nothing was sent";

    phoneStart(token, "+79001234567");
    const std::string code = codes.lastCodeTo("+79001234567");
    // The code was sent to one number and tried for another, which counts as having no code for
    // that number.
    EXPECT_EQ(textOf(phoneVerify(token, "+79007654321", code).body, "status"), "expired") << "code was for another number";
    // The failed verify leaves the pending number on the account, still unverified.
    const Reply pending = call("GET", "/api/v1/auth/phone/status", {}, token);
    EXPECT_EQ(textOf(pending.body, "phone"), "+79001234567");
    EXPECT_EQ(pending.body["phoneVerified"], false);

    // 601 seconds is past the 600-second lifetime the email codes also have.
    now += std::chrono::seconds(601);
    const Reply late = phoneVerify(token, "+79001234567", code);
    EXPECT_EQ(late.body["ok"], false);
    EXPECT_EQ(textOf(late.body, "status"), "expired");
}

}  // namespace
