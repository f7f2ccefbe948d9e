// E-mail code requests and wrong codes limited per address and per client address over a
// sliding 15-minute window: without the limits a 4-digit code falls to guessing.

#include "rate_limits.h"
#include "accounts.h"
#include "devstack_fixture.h"

using namespace vantrel::devstack;
using namespace vantrel::devstack::test;

namespace {

// Helpers for spending a rate budget and checking how a refusal looks.
class RateLimitsTest : public DevstackTest {
protected:
    // Always differs from the real code: "0001" when the code is "0000", otherwise "0000".
    static std::string wrongFor(const std::string &code) { return code == "0000" ? "0001" : "0000"; }

    // A fresh code for `email`, then `count` wrong guesses at it.
    void guessWrong(const std::string &email, int count) {
        // A fatal ASSERT here returns only from this helper, and the test then goes on with the
        // next line.
        ASSERT_EQ(startCode(email).status, 200);
        const std::string code = codes.lastCodeTo(email);
        for (int i = 0; i < count; ++i) ASSERT_EQ(verifyCode(email, wrongFor(code)).status, 401);
    }

    // A refusal is checked by status, detail text and Retry-After seconds together.
    void expectRefused(const Reply &reply, const std::string &detail, long long retryAfter) {
        EXPECT_EQ(reply.status, 429);
        EXPECT_EQ(textOf(reply.body, "detail"), detail);
        EXPECT_EQ(reply.retryAfterSeconds, retryAfter);
    }
};

// Requests from minute 0 up to minute limit-1, each from a different client address, so only the
// per-email limit can refuse. The five deliveries show the limit is 5.
TEST_F(RateLimitsTest, CodeRequestsPerAddressOverASlidingWindow) {
    const TimePoint start = now;
    for (int i = 0; i < kCodeRequestsPerEmail.limit; ++i) {
        clientAddress = "10.0.0." + std::to_string(i);  // one client each: only the address counts
        ASSERT_EQ(startCode("ann@example.com").status, 200);
        now += std::chrono::minutes(1);
    }
    now = start + std::chrono::minutes(4);
    // The oldest request, at minute 0, leaves the 15-minute window at minute 15, so at minute 4
    // the client must wait 15 - 4 = 11 minutes.
    expectRefused(startCode("ann@example.com"), "too many code requests; try again later", 11 * 60);
    EXPECT_EQ(codes.deliveries.size(), 5u);
    EXPECT_EQ(startCode("bob@example.com").status, 200) << "another address";

    now = start + kRateWindow - std::chrono::seconds(1);
    // One second before the window passes, the wait is 1 second; upper case and a trailing space
    // still count against the same address, so addresses are normalized before counting.
    expectRefused(startCode("Ann@Example.com "), "too many code requests; try again later", 1);
    now = start + kRateWindow;  // the first request leaves the window, and only it
    EXPECT_EQ(startCode("ann@example.com").status, 200);
    // The request at minute 1 is still inside the window, so only one request fits before the next
    // refusal.
    EXPECT_EQ(startCode("ann@example.com").status, 429);
    // Events at minutes 1 to 4 plus the new one make 5: the minute-0 event was pruned, and refused
    // requests were never recorded.
    EXPECT_EQ(state()["rateLimits"]["code requests per email"]["ann@example.com"].size(), 5u) << "old events are dropped";
}

// Every request comes from the fixture's one client address to a new e-mail, so only the
// per-client limit applies. The clock never moves, so the wait equals the whole window.
TEST_F(RateLimitsTest, CodeRequestsPerClientAddress) {
    for (int i = 0; i < kCodeRequestsPerClient.limit; ++i) ASSERT_EQ(startCode("u" + std::to_string(i) + "@example.com").status, 200);
    expectRefused(startCode("fresh@example.com"), "too many code requests; try again later", kRateWindow.count());
    clientAddress = "10.77.0.3";
    EXPECT_EQ(startCode("fresh@example.com").status, 200);
}

// Wrong guesses for one e-mail are spread over two codes and two clients until the per-email
// failure budget is spent; after that even the correct code gets 429.
TEST_F(RateLimitsTest, WrongCodesPerAddressStopEvenTheRightOne) {
    guessWrong("ann@example.com", kMaxCodeAttempts);
    clientAddress = "10.77.0.3";  // from another client: the address still counts
    guessWrong("ann@example.com", kFailedChecksPerEmail.limit - kMaxCodeAttempts);
    ASSERT_EQ(startCode("ann@example.com").status, 200);
    const std::string code = codes.lastCodeTo("ann@example.com");
    expectRefused(verifyCode("ann@example.com", code), "too many wrong codes; try again later", kRateWindow.count());

    // bob's wrong guess still gets 401, not 429, so the failure budget is per e-mail; once a full
    // window has passed, ann's failures expire and the right code verifies.
    guessWrong("bob@example.com", 1);
    now += kRateWindow;
    ASSERT_EQ(startCode("ann@example.com").status, 200);
    EXPECT_EQ(verifyCode("ann@example.com", codes.lastCodeTo("ann@example.com")).status, 200);
}

// Wrong guesses go to new e-mails, kMaxCodeAttempts each, until this client has reached its
// failure limit; a correct code from this client is then refused.
TEST_F(RateLimitsTest, WrongCodesPerClientAddress) {
    for (int i = 0; i * kMaxCodeAttempts < kFailedChecksPerClient.limit; ++i)
        guessWrong("u" + std::to_string(i) + "@example.com", kMaxCodeAttempts);
    ASSERT_EQ(startCode("fresh@example.com").status, 200);
    const std::string code = codes.lastCodeTo("fresh@example.com");
    expectRefused(verifyCode("fresh@example.com", code), "too many wrong codes; try again later", kRateWindow.count());
    clientAddress = "10.77.0.3";
    // The same code verifies from another client address, so the block was on the client and the
    // code stayed valid.
    EXPECT_EQ(verifyCode("fresh@example.com", code).status, 200);
}

}  // namespace
