// Phone and e-mail binding against a scripted API server: the binding dialog's two steps,
// every message, the busy flag always released, the invalid-session reactions, and the
// developer session that sends nothing.

#include "app/account/contacts_state.h"
#include "app/api/api_settings.h"
#include "app/core/root_shell_state.h"
#include "tests/support/await.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/scripted_process_runner.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::ScreenTestBed;
using test::ScriptedAnswer;

// Exercises ContactsState against ScriptedHttpServer through a ShellContext built from the screen
// bed's session with a chosen bearer token. Each fixture wires a SessionInvalidation whose logout
// counts sign-outs and disposes the context, and it collects every non-empty toast. Dialog tests
// open PhoneBindingDialog, fill it and submit, then wait for a new server exchange and a cleared
// busy flag. Refresh tests instead await the refresh coroutines directly. A derived fixture uses a
// token for which nothing reaches the server, and a final test builds a whole RootShellState to
// check its start-up refreshes.
const QByteArray kPhoneStart = "/api/v1/auth/phone/start";
const QByteArray kPhoneVerify = "/api/v1/auth/phone/verify";
const QByteArray kPhoneStatus = "/api/v1/auth/phone/status";
const QByteArray kEmailStatus = "/api/v1/auth/email/status";
// A 401 body whose text the invalidation logic takes as an invalid session, used for the sign-out
// tests.
const QByteArray kInvalidToken = R"({"detail":"Invalid token"})";

// Fixture with a scripted server and runner, an API scope aimed at that server, and a
// ContactsState wired to a counting sign-out.
class ContactsTest : public ::testing::Test {
protected:
    // The token parameter lets a derived fixture swap the bearer token while keeping the rest of
    // the bed's session.
    explicit ContactsTest(QString token = u"token-of-ann"_s) : context(sessionWith(token), bed.environment()) {
        // Only non-empty texts are recorded, so the queue clearing between toasts adds no entries.
        QObject::connect(&context.toasts(), &ToastQueue::textChanged, [this] {
            if (!context.toasts().text().isEmpty()) toasts << context.toasts().text();
        });
    }
    // Copies the bed's session and overrides only its access token.
    Session sessionWith(const QString &token) const {
        Session session = bed.session();
        session.accessToken = token;
        return session;
    }
    // As the bootstrap signs out: the shell leaves the screen.
    QCoro::Task<> logout() {
        ++logouts;
        context.dispose();
        co_return;
    }
    // The toasts shown so far, the queue run to its end.
    QStringList shownToasts() {
        while (!context.toasts().text().isEmpty()) bed.clock->advance(ToastQueue::kShownFor);
        // Hands back the collected list and empties it, so each call reports only the toasts shown
        // since the previous call.
        return std::exchange(toasts, {});
    }
    PhoneBindingDialog &dialog() { return *contacts.phoneDialog(); }
    // Opens the dialog and presses its main button until the request has ended.
    void openAndSubmit(const QString &phone) {
        // Started detached rather than awaited, so the test goes on while the dialog's task runs;
        // the assertion then requires the dialog to be open.
        startDetached(u"phone binding dialog"_s, contacts._showPhoneBindingDialog());
        ASSERT_TRUE(dialog().open());
        dialog().setPhone(phone);
        submit();
    }
    void submit() {
        // Counting exchanges first makes the wait need a new request and a cleared busy flag, so a
        // submit that sends nothing makes the wait time out.
        const qsizetype before = server.exchanges().size();
        dialog().submit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.exchanges().size() > before && !contacts.phoneBusy(); }));
    }

    ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    test::ScriptedHttpServer server;
    // Definite answers only, and a relay port nothing listens on: no development relay starts.
    ApiTestScope api{ApiDeploymentSettings{server.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
    // Members are initialised in declaration order: the context needs the bed, the invalidation
    // needs the context, and the contacts state needs both.
    ShellContext context;
    // Counted by logout(), so tests can tell how many sign-outs ran.
    int logouts = 0;
    SessionInvalidation invalidation{context, [this] { return logout(); }};
    ContactsState contacts{context, invalidation};
    QStringList toasts;
};

TEST_F(ContactsTest, FirstStepAnswersLeadTheDialog) {
    struct Case {
        const char *name;
        QByteArray answer;
        QString message;
        bool open;
        bool codeStep;
    };
    // Each row pairs a start answer with the toast and status it should yield and whether the
    // dialog stays open and moves to the code step; only "sent" reaches the code step.
    const Case cases[] = {
        {"already confirmed", R"({"phone":"+79000000001","phoneVerified":true,"deliveryStatus":"not_required"})",
         u"Телефон уже подтверждён."_s, false, false},
        {"sent", R"({"phone":"+79000000001","deliveryStatus":"sent"})", u"SMS-код отправлен."_s, true, true},
        {"failed", R"({"deliveryStatus":"failed"})", u"SMS не отправилось. Проверь настройки SMS-провайдера."_s, true, false},
        {"queued", R"({"deliveryStatus":"queued"})",
         u"Телефон подготовлен. Реальная отправка включится после подключения SMS-провайдера."_s, true, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Each row scripts its own start answer, so rows do not share an answer.
        server.answer(kPhoneStart, ScriptedAnswer::json(200, row.answer), 1);

        openAndSubmit(u"+7 900 000-00-01"_s);

        EXPECT_EQ(shownToasts(), QStringList{row.message});
        EXPECT_EQ(contacts.phoneStatusText(), row.message);
        EXPECT_EQ(dialog().open(), row.open);
        EXPECT_EQ(dialog().codeStep(), row.codeStep);
        EXPECT_FALSE(contacts.phoneBusy());
        // When the answer carries a phone it replaces the typed text, otherwise the typed text
        // stays: "sent" gives "+79000000001", "failed" keeps "+7 900 000-00-01".
        const QString expectedPhone = row.answer.contains("+79000000001") ? u"+79000000001"_s : u"+7 900 000-00-01"_s;
        EXPECT_EQ(contacts.phoneText(), expectedPhone);
        if (row.open) {
            EXPECT_EQ(dialog().phone(), expectedPhone);
        }
        // The request carries the fixture's token as a Bearer authorization header.
        EXPECT_EQ(server.exchanges().last().header("authorization"), "Bearer token-of-ann");
        // Closing resets the dialog so the next row's open-and-submit starts from the first step.
        dialog().close();
    }
}

TEST_F(ContactsTest, CodeStepConfirmsOrSaysWhy) {
    server.answer(kPhoneStart, ScriptedAnswer::json(200, R"({"phone":"+79000000001","deliveryStatus":"sent"})"));
    // Typed in another format; the start answer supplies the phone the dialog keeps for the code
    // step.
    openAndSubmit(u"8 900 000 00 01"_s);
    ASSERT_TRUE(dialog().codeStep());
    EXPECT_EQ(dialog().mainButtonText(), u"Подтвердить"_s);
    EXPECT_EQ(shownToasts(), QStringList{u"SMS-код отправлен."_s});

    struct Case {
        QByteArray answer;
        int status;
        QString message;
    };
    // Three 200 answers with ok false each map to a message, "locked" falling to the general one;
    // a 409 is shown as the network error text ending with the request URI.
    const Case failures[] = {
        {R"({"ok":false,"status":"expired"})", 200, u"SMS-код истёк. Запроси новый код."_s},
        {R"({"ok":false,"status":"invalid_code"})", 200, u"Неверный SMS-код."_s},
        {R"({"ok":false,"status":"locked"})", 200, u"Не удалось подтвердить телефон."_s},
        {R"({"detail":"phone already bound to another account"})", 409,
         u"Ошибка сети: Ошибка сервера (409): {\"detail\":\"phone already bound to another account\"}, uri = "_s + server.baseUrl() +
             u"/api/v1/auth/phone/verify"_s},
    };
    for (const Case &row : failures) {
        SCOPED_TRACE(row.answer.toStdString());
        server.answer(kPhoneVerify, ScriptedAnswer::json(row.status, row.answer), 1);
        dialog().setCode(u"0000"_s);
        submit();
        EXPECT_EQ(shownToasts(), QStringList{row.message});
        // After any failure the dialog stays open in the code step with the phone unconfirmed, so
        // the next row can submit again.
        EXPECT_TRUE(dialog().open());
        EXPECT_TRUE(dialog().codeStep());
        EXPECT_FALSE(contacts.phoneVerified());
    }

    server.answer(kPhoneVerify, ScriptedAnswer::json(200, R"({"ok":true,"phone":"+79000000001","status":"verified"})"), 1);
    dialog().setCode(u"4821"_s);
    submit();
    EXPECT_FALSE(dialog().open());
    EXPECT_TRUE(contacts.phoneVerified());
    EXPECT_EQ(contacts.phoneStatusText(), u"Телефон подтверждён."_s);
    // The verify body carries the phone from the start answer, not the typed "8 900 000 00 01",
    // together with the entered code.
    EXPECT_EQ(Json::parse(server.exchanges().last().body.toStdString()), (Json{{"phone", "+79000000001"}, {"code", "4821"}}));
}

TEST_F(ContactsTest, RefreshesReadTheServiceAndToastOnlyWhenAsked) {
    // Answers are used in order: the first pair serves the quiet refreshes, the second pair the
    // ones that ask for toasts.
    server.answer(kPhoneStatus, ScriptedAnswer::json(200, R"({"phone":"  +79000000002 ","phoneVerified":true})"), 1);
    server.answer(kEmailStatus, ScriptedAnswer::json(200, R"({"emailVerified":true,"emailConfirmationRequired":true})"), 1);
    server.answer(kPhoneStatus, ScriptedAnswer::json(200, R"({"phone":"","phoneVerified":false})"));
    server.answer(kEmailStatus, ScriptedAnswer::json(200, "[1]"));

    await(contacts._refreshPhoneStatus(false));
    await(contacts._refreshEmailStatus(false));
    EXPECT_TRUE(toasts.isEmpty());
    // The padded phone from the answer is trimmed.
    EXPECT_EQ(contacts.phoneText(), u"+79000000002"_s);
    EXPECT_TRUE(contacts.phoneVerified());
    EXPECT_EQ(contacts.phoneStatusText(), u"Телефон подтверждён."_s);
    EXPECT_TRUE(contacts.emailVerified());
    EXPECT_TRUE(contacts.emailConfirmationRequired());
    EXPECT_EQ(contacts.emailStatusText(), u"Почта подтверждена."_s);

    await(contacts._refreshPhoneStatus(true));
    await(contacts._refreshEmailStatus(true));
    // An empty phone gives the not-confirmed toast; "[1]" is not an object, so the e-mail refresh
    // reports a malformed answer.
    EXPECT_EQ(shownToasts(), (QStringList{u"Телефон пока не подтверждён."_s, u"Некорректный ответ auth/email/status."_s}));
    // An empty phone string leaves no phone at all.
    EXPECT_EQ(contacts.phone(), std::nullopt);
    EXPECT_FALSE(contacts.phoneBusy());
    EXPECT_FALSE(contacts.emailStatusBusy());
}

TEST_F(ContactsTest, InvalidSessionSignsOutOnlyFromUserRequests) {
    server.answer(kPhoneStatus, ScriptedAnswer::json(401, kInvalidToken));
    server.answer(kEmailStatus, ScriptedAnswer::json(401, kInvalidToken));

    // With the toast flag false the refreshes count as background work: both 401s are only logged
    // as ignored.
    await(contacts._refreshPhoneStatus(false));
    await(contacts._refreshEmailStatus(false));
    EXPECT_EQ(logouts, 0);
    EXPECT_EQ(bed.clientLog().size(), 2);
    EXPECT_TRUE(
        bed.clientLog().first().startsWith(u"invalid session ignored source=phone_status reason=Ошибка сети: Ошибка сервера (401)"_s));
    EXPECT_TRUE(bed.clientLog().last().startsWith(u"invalid session ignored source=email_status reason="_s));

    // Both rows of the settings screen at once: one sign-out, one toast.
    contacts.openPhoneBinding();
    contacts.refreshEmailStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logouts > 0; }));
    QTest::qWait(100);  // the other request's answer arrives after the sign-out
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(toasts, QStringList{u"Сессия истекла. Войди снова."_s});
    EXPECT_EQ(bed.clientLog().filter(u"invalid session detected"_s).size(), 1);
}

TEST_F(ContactsTest, VerificationAnsweredWithAnInvalidSessionSignsOut) {
    server.answer(kPhoneStart, ScriptedAnswer::json(200, R"({"phone":"+79000000001","deliveryStatus":"sent"})"));
    server.answer(kPhoneVerify, ScriptedAnswer::json(401, R"({"detail":"Not authenticated"})"));
    openAndSubmit(u"+79000000001"_s);
    dialog().setCode(u"1234"_s);
    // Submitted directly, and the test waits for the sign-out rather than for the busy flag.
    dialog().submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logouts == 1; }));
    // "Not authenticated" counts as an invalid session, and the log names the verify step as the
    // source.
    EXPECT_TRUE(bed.clientLog().last().startsWith(u"invalid session detected source=phone_confirmation_verify logout=true"_s));
}

TEST_F(ContactsTest, DialogOnScreen) {
    using namespace std::chrono_literals;
    test::GuiHarness gui;
    // The view is bound to the contacts state and stays hidden until the dialog's task is started.
    gui.show(u"PhoneBindingDialogView"_s, {{u"contacts"_s, QVariant::fromValue(&contacts)}});
    EXPECT_FALSE(gui.isShown(u"phoneBindingDialog"_s));
    startDetached(u"phone binding dialog"_s, contacts._showPhoneBindingDialog());
    gui.settle();
    ASSERT_TRUE(gui.isShown(u"phoneBindingDialog"_s));
    EXPECT_EQ(gui.text(u"phoneInfoText"_s), u"SMS-вход подготовлен. После подключения провайдера код будет приходить автоматически."_s);
    EXPECT_EQ(gui.text(u"phoneMainButton"_s), u"Получить код"_s);
    EXPECT_FALSE(gui.isShown(u"smsCodeField"_s));
    gui.screenshots(u"phone-binding"_s);

    // The answer is delayed by 300 ms so the disabled button and the waiting text can be seen
    // while the request runs.
    server.answer(kPhoneStart, ScriptedAnswer::json(200, R"({"phone":"+79000000001","deliveryStatus":"sent"})", 300ms));
    gui.typeText(u"phoneField"_s, u"+7 900 000-00-01"_s);
    gui.click(u"phoneMainButton"_s);
    EXPECT_FALSE(gui.find(u"phoneMainButton"_s)->isEnabled()) << "waits while the request runs";
    EXPECT_EQ(gui.text(u"phoneInfoText"_s), u"Готовим SMS-код..."_s);
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"smsCodeField"_s); }));
    EXPECT_TRUE(gui.find(u"phoneMainButton"_s)->isEnabled());
    // The phone field now shows the number taken from the answer.
    EXPECT_EQ(gui.text(u"phoneField"_s), u"+79000000001"_s);
    gui.typeText(u"smsCodeField"_s, u"98765"_s);
    // Five digits typed, four kept.
    EXPECT_EQ(gui.text(u"smsCodeField"_s), u"9876"_s);
    EXPECT_EQ(gui.text(u"phoneMainButton"_s), u"Подтвердить"_s);
    gui.screenshots(u"phone-binding-code"_s);

    gui.click(u"phoneCloseButton"_s);
    EXPECT_FALSE(gui.isShown(u"phoneBindingDialog"_s));
}

// Same fixture with the "qa-sample" token in the session.
class DeveloperSessionTest : public ContactsTest {
protected:
    DeveloperSessionTest() : ContactsTest(u"qa-sample"_s) {}
};

TEST_F(DeveloperSessionTest, SendsNothingAndOpensNothing) {
    contacts.openPhoneBinding();
    contacts.refreshEmailStatus();
    // The 100 ms wait gives the two user-started requests time to send; none reaches the server
    // and the dialog never opens.
    QTest::qWait(100);
    await(contacts._refreshPhoneStatus(false));
    EXPECT_FALSE(dialog().open());
    EXPECT_TRUE(server.exchanges().isEmpty());
    EXPECT_FALSE(contacts.phoneBusy());
}

TEST(ContactsInShell, StartUpRefreshesOnlyNoteAnInvalidSession) {
    ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    test::ScriptedHttpServer server;
    server.answer(kPhoneStatus, ScriptedAnswer::json(401, kInvalidToken));
    server.answer(kEmailStatus, ScriptedAnswer::json(401, kInvalidToken));
    ApiTestScope api{ApiDeploymentSettings{server.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
    int logouts = 0;
    ShellInputs inputs;
    inputs.session = bed.session();
    // Only counts; there is no context of the test's own to dispose.
    inputs.logout = [&]() -> QCoro::Task<> {
        ++logouts;
        co_return;
    };
    RootShellState shell(std::move(inputs), bed.environment());

    // Two ignored lines, one per start-up refresh, show that the shell's start-up refreshes run as
    // background requests and never sign out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bed.clientLog().filter(u"invalid session ignored"_s).size() == 2; }));
    EXPECT_EQ(server.count(kPhoneStatus), 1);
    EXPECT_EQ(server.count(kEmailStatus), 1);
    EXPECT_EQ(logouts, 0);
    EXPECT_FALSE(shell.contacts()->phoneBusy());
}

}  // namespace
}  // namespace vantrel
