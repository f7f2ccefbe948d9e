// Recognising an invalid session from an API error text, and the two reactions to it: a
// sign-out for a request the user started, a log line for background work.

#include "app/account/session_invalidation.h"
#include "tests/support/await.h"
#include "tests/support/screen_test_bed.h"

#include <QCoroTimer>
#include <QStringList>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::ScreenTestBed;

// Tests vantrelIsInvalidSessionMessage and _safeSessionInvalidationReason as plain functions, then
// SessionInvalidation with counting stop and screen steps and a slow logout coroutine that can be
// made to throw. reactToApiError returns whether the text meant an invalid session. With the user
// flag false it only logs an ignored line; with it true it runs one sign-out shared by callers
// that fail together. That sign-out clears the pending-action file, stops work, resets the screen
// and shows one toast. A disposed context still stops work and signs out but skips the screen step
// and the toast, and a failed sign-out rethrows and allows another try.
TEST(InvalidSessionMessage, TellsAnInvalidSessionFromOtherErrors) {
    struct Case {
        std::optional<QString> text;
        bool invalid;
    };
    // A 401 counts only alongside token wording, while "Unauthorized" and "not authenticated"
    // count on their own. A 401 about a password, or token wording with status 500, does not.
    const Case cases[] = {
        {std::nullopt, false},
        {u""_s, false},
        {u"Ошибка сервера (401): {\"detail\":\"Invalid token\"}"_s, true},
        {u"HTTP 401: некорректный токен"_s, true},
        {u"401 Bad Token"_s, true},
        {u"status 401, token expired"_s, true},
        {u"Unauthorized"_s, true},
        {u"user not authenticated"_s, true},
        {u"Ошибка сервера (401): {\"detail\":\"wrong password\"}"_s, false},
        {u"Ошибка сервера (500): token store down"_s, false},
        {u"Connection refused"_s, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(vantrelIsInvalidSessionMessage(row.text), row.invalid);
    }
}

TEST(InvalidSessionMessage, ReasonIsFoldedAndCut) {
    EXPECT_EQ(_safeSessionInvalidationReason(std::nullopt), u"empty"_s);
    EXPECT_EQ(_safeSessionInvalidationReason(u" \n\t "_s), u"empty"_s);
    // Runs of blanks, tabs and line breaks fold to one space and the ends are trimmed; null or
    // blank-only text becomes "empty".
    EXPECT_EQ(_safeSessionInvalidationReason(u"  401\r\n  invalid\ttoken "_s), u"401 invalid token"_s);
    EXPECT_EQ(_safeSessionInvalidationReason(QString(180, u'x')), QString(180, u'x'));
    // Text up to 180 characters is kept whole; 500 characters are cut to 180 with "..." added.
    EXPECT_EQ(_safeSessionInvalidationReason(QString(500, u'x')), QString(180, u'x') + u"..."_s);
}

class SessionInvalidationTest : public ::testing::Test {
protected:
    SessionInvalidationTest() {
        QObject::connect(&context.toasts(), &ToastQueue::textChanged, [this] {
            if (!context.toasts().text().isEmpty()) toasts << context.toasts().text();
        });
        // One stop step and one screen step, each counted, so the tests can see which steps a
        // sign-out ran.
        invalidation.addStopStep([this] { ++stops; });
        invalidation.addScreenStep([this] { ++screenResets; });
    }

    // A sign-out that takes a moment, as the real one does (it deletes files).
    QCoro::Task<> logout() {
        ++logouts;
        // The 20 ms timer keeps the sign-out in flight long enough for a second reaction to arrive
        // while it runs.
        QTimer timer;
        timer.start(20);
        co_await timer;
        if (logoutFails) throw std::runtime_error("session file locked");
    }

    ScreenTestBed bed;
    ShellContext context{bed.session(), bed.environment()};
    SessionInvalidation invalidation{context, [this] { return logout(); }};
    QStringList toasts;
    int stops = 0;
    int screenResets = 0;
    int logouts = 0;
    bool logoutFails = false;
};

TEST_F(SessionInvalidationTest, BackgroundRequestOnlyNotesIt) {
    const QString reason = u"HTTP 401 invalid token "_s + QString(300, u'z');
    // The result is true although nothing signed out: it reports that the text meant an invalid
    // session.
    EXPECT_TRUE(await(invalidation.reactToApiError(reason, u"phone_status"_s, false)));

    EXPECT_EQ(bed.clientLog(),
              QStringList{u"invalid session ignored source=phone_status reason="_s + _safeSessionInvalidationReason(reason)});
    EXPECT_EQ(logouts, 0);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(SessionInvalidationTest, OtherErrorsChangeNothing) {
    // A 401 about a wrong code and an absent text both return false and log nothing.
    EXPECT_FALSE(await(invalidation.reactToApiError(u"Ошибка сервера (401): wrong code"_s, u"phone_status"_s, true)));
    EXPECT_FALSE(await(invalidation.reactToApiError(std::nullopt, u"email_status"_s, true)));
    EXPECT_EQ(logouts, 0);
    EXPECT_TRUE(bed.clientLog().isEmpty());
}

TEST_F(SessionInvalidationTest, UserRequestsSignOutOnceEvenWhenTwoFailTogether) {
    // Written so the test can check that the sign-out removes the pending action.
    bed.drive.writeFile(ScreenTestBed::kPendingAction, "connect");
    // QCoro tasks start running when created, so the first reaction is already handling the
    // invalid session when the second one arrives.
    auto phone = invalidation.reactToApiError(u"401 Unauthorized"_s, u"phone_status"_s, true);
    auto email = invalidation.reactToApiError(u"401 token revoked"_s, u"email_status"_s, true);
    EXPECT_TRUE(invalidation.handlingInvalidSession());
    EXPECT_TRUE(await(std::move(phone)));
    EXPECT_TRUE(await(std::move(email)));

    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(screenResets, 1);
    EXPECT_EQ(toasts, QStringList{u"Сессия истекла. Войди снова."_s});
    EXPECT_FALSE(bed.exists(ScreenTestBed::kPendingAction));
    EXPECT_EQ(bed.clientLog(),
              QStringList{u"invalid session detected source=phone_status logout=true disconnectVpn=false reason=401 Unauthorized"_s});
    EXPECT_FALSE(invalidation.handlingInvalidSession());
}

TEST_F(SessionInvalidationTest, OffScreenShellStopsItsWorkButShowsNothing) {
    // Disposed before handling, as when the shell has left the screen.
    context.dispose();
    await(invalidation._handleInvalidSession(u"401 token"_s, u"interactive_config"_s));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(screenResets, 0);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(logouts, 1);
}

TEST_F(SessionInvalidationTest, FailedSignOutIsPassedOnAndAllowsAnotherTry) {
    logoutFails = true;
    // The logout's exception passes through, and the handling flag is still cleared.
    EXPECT_THROW(await(invalidation._handleInvalidSession(u"401 token"_s, u"interactive_bootstrap"_s)), std::runtime_error);
    EXPECT_FALSE(invalidation.handlingInvalidSession());

    logoutFails = false;
    await(invalidation._handleInvalidSession(u"401 token"_s, u"interactive_bootstrap"_s));
    EXPECT_EQ(logouts, 2);
}

}  // namespace
}  // namespace vantrel
