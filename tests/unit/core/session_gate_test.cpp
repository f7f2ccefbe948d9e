// The session gate on its own: one press of continue calls back once, and a failing
// sign-out frees the gate before its error goes on.

#include "app/core/session_gate_page_state.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

QCoro::Task<> countSignOut(int *calls) {
    ++*calls;
    co_return;
}

QCoro::Task<> failingSignOut() {
    throw std::runtime_error("clear failed");
    co_return;
}

TEST(SessionGate, ContinueCallsBackOnceAndLocksBothChoices) {
    int continued = 0;
    int signOuts = 0;
    SessionGatePageState gate(
        u"ann@example.com"_s, [&] { return countSignOut(&signOuts); }, [&] { ++continued; });
    EXPECT_EQ(gate.continueText(), u"Продолжить как ann@example.com"_s);

    gate._continue();
    gate._continue();
    test::await(gate._switchAccount());

    EXPECT_EQ(continued, 1);
    EXPECT_EQ(signOuts, 0);
    EXPECT_TRUE(gate.busy());
    EXPECT_TRUE(gate.continued());
    EXPECT_EQ(gate.continueText(), u"Подождите…"_s);
}

TEST(SessionGate, AFailedSignOutFreesTheGateAndPassesTheErrorOn) {
    int continued = 0;
    SessionGatePageState gate(
        u"ann@example.com"_s, [] { return failingSignOut(); }, [&] { ++continued; });

    EXPECT_THROW(test::await(gate._switchAccount()), std::runtime_error);

    EXPECT_FALSE(gate.busy());
    EXPECT_FALSE(gate.continued());
    gate._continue();
    EXPECT_EQ(continued, 1) << "the gate can be used again";
}

}  // namespace
}  // namespace vantrel
