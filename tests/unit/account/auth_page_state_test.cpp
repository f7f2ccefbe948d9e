// The sign-in screen's flows against a scripted API server: input checks before any
// request, the tunnel taken down first, every message, toast and log line, the code step,
// and the session handed on.

#include "app/state/device_id_store.h"
#include "tests/unit/account/auth_page_test_bed.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::AuthPageTestBed;
using test::ScriptedAnswer;

// Request paths the scripted server answers; the tests count and inspect the exchanges on them.
const QByteArray kStart = "/api/v1/auth/challenge/start";
const QByteArray kVerify = "/api/v1/auth/challenge/verify";
const QByteArray kLogin = "/api/v1/auth/login";
const QByteArray kRegister = "/api/v1/auth/register";
// A successful session answer carrying a token and an e-mail.
const QByteArray kSession = R"({"accessToken":"t-1","email":"ann@example.com"})";

Json bodyOf(const test::HttpExchange &exchange) {
    return Json::parse(exchange.body.toStdString());
}

TEST(AuthTexts, DeliveryMessageAndDeviceName) {
    struct Case {
        QString status;
        bool ready;
        QString message;
    };
    // "sent" gives the sent text whether or not delivery is ready, and "failed" gives the
    // unavailable text even when ready; only "queued" depends on readiness.
    const Case cases[] = {
        {u"sent"_s, true, u"Код отправлен на email."_s},
        {u"sent"_s, false, u"Код отправлен на email."_s},
        {u"failed"_s, true, u"Email сейчас недоступен. Попробуй позже или войди по паролю."_s},
        {u"queued"_s, false, u"Email сейчас недоступен. Попробуй позже или войди по паролю."_s},
        {u"queued"_s, true, u"Код подготовлен. Проверь email."_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE((row.status + (row.ready ? u" ready"_s : u" not ready"_s)).toStdString());
        EXPECT_EQ(_challengeDeliveryMessage(row.status, row.ready), row.message);
    }
    // A blank host name falls back to "windows"; any other name is trimmed.
    EXPECT_EQ(vantrelClientDeviceName(u"  \t"_s), u"windows"_s);
    EXPECT_EQ(vantrelClientDeviceName(u" DESKTOP-7 \n"_s), u"DESKTOP-7"_s);
}

TEST(AuthPageState, CodeRequestAnswersDecideTheCodeStep) {
    struct Case {
        const char *name;
        QByteArray answer;
        QString message;
        bool codeStep;
        QString shownEmail;
    };
    // The code step opens only for "sent" together with deliveryReady true, and missing readiness
    // counts as not ready. An e-mail in the answer replaces the shown address.
    const Case cases[] = {
        {"sent and ready", R"({"deliveryStatus":"sent","deliveryReady":true})", u"Код отправлен на email."_s, true, u"ann@example.com"_s},
        {"sent, readiness missing", R"({"deliveryStatus":"sent"})", u"Код отправлен на email."_s, false, u"ann@example.com"_s},
        {"failed though ready", R"({"deliveryStatus":"failed","deliveryReady":true})",
         u"Email сейчас недоступен. Попробуй позже или войди по паролю."_s, false, u"ann@example.com"_s},
        {"another address", R"({"email":"anna@example.org","deliveryStatus":"sent","deliveryReady":true})", u"Код отправлен на email."_s,
         true, u"anna@example.org"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        AuthPageTestBed t;
        t.server.answer(kStart, ScriptedAnswer::json(200, row.answer));
        // A padded address and a leftover code: the request must carry the trimmed address, and
        // the code field is cleared whatever the answer.
        t.state.setCodeEmail(u"  ann@example.com "_s);
        t.state.setCode(u"12"_s);

        // run advances the manual clock past the flow's 700 ms wait and returns once the flow has
        // finished.
        t.run(t.state._startChallenge());

        EXPECT_EQ(t.state.authStatus(), row.message);
        EXPECT_EQ(t.toasts, QStringList{row.message});
        EXPECT_EQ(t.state.challengeStarted(), row.codeStep);
        EXPECT_EQ(t.state.codeButtonText(), row.codeStep ? u"Войти по коду"_s : u"Получить код"_s);
        EXPECT_EQ(t.state.codeEmail(), row.shownEmail);
        EXPECT_EQ(t.state.challengeEmail(), row.shownEmail);
        EXPECT_EQ(t.state.code(), QString());
        EXPECT_FALSE(t.state.busy());
        ASSERT_EQ(t.server.count(kStart), 1);
        // Even when the answer names another address, the request body holds the address as typed
        // and trimmed.
        EXPECT_EQ(bodyOf(t.server.exchanges().last()), (Json{{"method", "email_code"}, {"email", "ann@example.com"}}));
        // A code request takes the tunnel down first and then waits exactly once, for 700 ms.
        EXPECT_EQ(t.bed.backend->disconnects, 1);
        EXPECT_EQ(t.bed.clock->sleeps, QList<std::chrono::milliseconds>{700ms});
        // Success lines carry an empty msg; screenLog drops transport lines and any stack suffix.
        EXPECT_EQ(t.screenLog(),
                  (QStringList{u"challenge start method=email_code"_s, u"disconnect before email_challenge_start ok=true msg="_s,
                               u"challenge start result ok=true msg="_s}));
    }
}

TEST(AuthPageState, VerificationUsesTheAddressTheCodeWentTo) {
    AuthPageTestBed t;
    t.server.answer(kStart, ScriptedAnswer::json(200, R"({"email":"anna@example.org","deliveryStatus":"sent","deliveryReady":true})"));
    t.server.answer(kVerify, ScriptedAnswer::json(200, kSession));
    t.state.setCodeEmail(u"ann@example.com"_s);
    t.run(t.state._startChallenge());
    // Editing the field after the code went out must not change where verification goes: the body
    // carries the address from the start answer.
    t.state.setCodeEmail(u"typed-later@example.com"_s);
    // The padded code must arrive trimmed as "4821".
    t.state.setCode(u" 4821 "_s);

    t.run(t.state._verifyChallenge());

    ASSERT_EQ(t.sessions.size(), 1);
    EXPECT_EQ(t.sessions.first().accessToken, u"t-1"_s);
    const Json body = bodyOf(t.server.exchanges().last());
    EXPECT_EQ(body["code"], "4821");
    EXPECT_EQ(body["email"], "anna@example.org");
    EXPECT_EQ(body["deviceName"], vantrelClientDeviceName().toStdString());
    EXPECT_TRUE(body.contains("deviceUid"));
    EXPECT_FALSE(body.contains("phone"));
    EXPECT_EQ(t.state.authStatus(), u"Открываем Vantrel..."_s);
    // One disconnect for the start step and one for the verify step.
    EXPECT_EQ(t.bed.backend->disconnects, 2);
    // mid(3) skips the three lines the start step wrote.
    EXPECT_EQ(t.screenLog().mid(3),
              (QStringList{u"challenge verify method=email_code"_s, u"disconnect before email_challenge_verify ok=true msg="_s,
                           u"challenge verify result ok=true msg="_s, u"auth config warmup deferred until home screen"_s,
                           u"onAuthSuccess ok=true"_s}));
}

TEST(AuthPageState, FailuresShowTheirMessage) {
    struct Case {
        const char *name;
        std::function<void(AuthPageTestBed &)> arrange;
        std::function<QCoro::Task<>(AuthPageState &)> flow;
        QString message;
    };
    // Builds an arrange step for a code flow: one scripted answer and a filled code form.
    const auto codeForm = [](QByteArray path, ScriptedAnswer answer) {
        return [path, answer](AuthPageTestBed &t) {
            t.server.answer(path, answer);
            t.state.setCodeEmail(u"ann@example.com"_s);
            t.state.setCode(u"1111"_s);
        };
    };
    // Builds an arrange step for a password flow: one scripted answer and a filled password form.
    const auto passwordForm = [](QByteArray path, ScriptedAnswer answer) {
        return [path, answer](AuthPageTestBed &t) {
            t.server.answer(path, answer);
            t.state.setPasswordEmail(u"ann@example.com"_s);
            t.state.setPassword(u"secret-1"_s);
        };
    };
    const auto start = [](AuthPageState &s) { return s._startChallenge(); };
    const auto verify = [](AuthPageState &s) { return s._verifyChallenge(); };
    const auto login = [](AuthPageState &s) { return s._submitLegacy(false); };
    const auto signUp = [](AuthPageState &s) { return s._submitLegacy(true); };
    // A refused code request without recognised text shows the server's status and body. A JSON
    // list where an object is expected gives the invalid-answer text. Registering an existing
    // address shows the sign-in hint.
    const Case cases[] = {
        {"wrong code", codeForm(kVerify, ScriptedAnswer::json(401, R"({"detail":"invalid code"})")), verify,
         u"Код не подошёл или уже истёк. Запроси новый код и попробуй снова."_s},
        {"code request refused", codeForm(kStart, ScriptedAnswer::json(429, "slow down")), start, u"Ошибка сервера (429): slow down"_s},
        {"code request answered with a list", codeForm(kStart, ScriptedAnswer::json(200, "[]")), start,
         u"Некорректный ответ auth/challenge/start."_s},
        {"existing address", passwordForm(kRegister, ScriptedAnswer::json(409, R"({"detail":"user already exists"})")), signUp,
         u"Пользователь с таким email уже зарегистрирован. Войди по паролю или используй код."_s},
        {"wrong password", passwordForm(kLogin, ScriptedAnswer::json(401, R"({"detail":"nope"})")), login,
         u"Неверный email или пароль. Проверь данные и попробуй снова."_s},
        {"session not stored",
         [&](AuthPageTestBed &t) {
             passwordForm(kLogin, ScriptedAnswer::json(200, kSession))(t);
             // The callback records the session and then throws, so the request succeeded and only
             // the session handoff failed.
             t.callbackFails = true;
         },
         login,
         u"Вход прошёл, но не удалось сохранить сессию на этом ПК. Попробуй запустить Vantrel от имени администратора или переустановить."_s},
        {"tunnel refuses to go down",
         [&](AuthPageTestBed &t) {
             passwordForm(kLogin, ScriptedAnswer::json(200, kSession))(t);
             // A disconnect that fails, rather than throws, shows the backend's message as the
             // status.
             t.bed.backend->disconnectResult = VpnBackendResult::failure(u"Туннель занят другим VPN."_s);
         },
         login, u"Туннель занят другим VPN."_s},
        {"tunnel refuses without a message",
         [&](AuthPageTestBed &t) {
             passwordForm(kLogin, ScriptedAnswer::json(200, kSession))(t);
             // With no backend message, a generic network-preparation text is shown instead.
             t.bed.backend->disconnectResult = VpnBackendResult{false, std::nullopt};
         },
         login, u"Не удалось подготовить сеть для входа."_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        AuthPageTestBed t;
        row.arrange(t);
        t.run(row.flow(t.state));
        EXPECT_EQ(t.state.authStatus(), row.message);
        // value(0) yields empty text for an empty toast list, so a missing toast fails the
        // comparison instead of crashing.
        EXPECT_EQ(t.toasts.value(0), row.message);
        EXPECT_FALSE(t.state.busy());
        // No failure may leave the code step open.
        EXPECT_FALSE(t.state.challengeStarted());
    }
}

TEST(AuthPageState, InputChecksSendNothing) {
    struct Case {
        const char *name;
        QString email;
        QString password;
        std::function<QCoro::Task<>(AuthPageState &)> flow;
        QString toast;
    };
    // A code request needs an @ after trimming. Verify checks for an address first and then for a
    // code. Password flows check for the @, and sign-up also needs at least 6 characters.
    const Case cases[] = {
        {"code: no address", u"   "_s, {}, [](AuthPageState &s) { return s._startChallenge(); }, u"Введи корректный email."_s},
        {"code: no @", u"ann.example.com"_s, {}, [](AuthPageState &s) { return s._startChallenge(); }, u"Введи корректный email."_s},
        {"verify: no address", u""_s, {}, [](AuthPageState &s) { return s._verifyChallenge(); }, u"Введи email."_s},
        {"verify: no code", u"ann@example.com"_s, {}, [](AuthPageState &s) { return s._verifyChallenge(); }, u"Введи код."_s},
        {"password: no @", u"ann"_s, u"secret-1"_s, [](AuthPageState &s) { return s._submitLegacy(false); }, u"Введи корректный email."_s},
        {"password of 5", u"ann@example.com"_s, u"12345"_s, [](AuthPageState &s) { return s._submitLegacy(true); },
         u"Пароль минимум 6 символов."_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        AuthPageTestBed t;
        t.state.setCodeEmail(row.email);
        // A code of blanks counts as no code, so the verify row that has an address stops at the
        // code check.
        t.state.setCode(u"  "_s);
        t.state.setPasswordEmail(row.email);
        t.state.setPassword(row.password);
        t.run(row.flow(t.state));
        EXPECT_EQ(t.toasts, QStringList{row.toast});
        EXPECT_EQ(t.state.authStatus(), QString());
        // A rejected input reaches neither the tunnel, the server nor the log, and sets no status.
        EXPECT_EQ(t.bed.backend->disconnects, 0);
        EXPECT_TRUE(t.server.exchanges().isEmpty());
        EXPECT_TRUE(t.screenLog().isEmpty());
    }
}

TEST(AuthPageState, PasswordOfSixWithBlanksGoesAsTyped) {
    AuthPageTestBed t;
    // The answer has no e-mail, so the session must take the typed address.
    t.server.answer(kRegister, ScriptedAnswer::json(200, R"({"accessToken":"t-2"})"));
    t.state.setPasswordEmail(u" bob@example.com "_s);
    // Six characters counting the blanks; the password is sent untrimmed, while the address is
    // trimmed.
    t.state.setPassword(u" a  b "_s);

    t.run(t.state._submitLegacy(true));

    ASSERT_EQ(t.sessions.size(), 1);
    EXPECT_EQ(t.sessions.first().email, u"bob@example.com"_s) << "the answer has no e-mail: the typed one";
    EXPECT_EQ(bodyOf(t.server.exchanges().last()), (Json{{"email", "bob@example.com"}, {"password", " a  b "}}));
    EXPECT_EQ(t.screenLog(), (QStringList{u"legacy auth action=register email=bob@example.com"_s,
                                          u"disconnect before legacy_register ok=true msg="_s, u"legacy auth result ok=true msg="_s,
                                          u"auth config warmup deferred until home screen"_s, u"onAuthSuccess ok=true"_s}));
}

TEST(AuthPageState, ADisconnectThatThrowsDoesNotStopTheSignIn) {
    AuthPageTestBed t;
    t.server.answer(kLogin, ScriptedAnswer::json(200, kSession));
    // The backend throws from disconnect instead of returning a failure.
    t.bed.backend->throwOnDisconnect = true;
    t.state.setPasswordEmail(u"ann@example.com"_s);
    t.state.setPassword(u"secret-1"_s);

    t.run(t.state._submitLegacy(false));

    EXPECT_EQ(t.sessions.size(), 1);
    EXPECT_TRUE(t.bed.clock->sleeps.isEmpty()) << "no settling wait after a failed disconnect";
    // The throw is logged as an exception line in the disconnect step, and the request still goes
    // out.
    EXPECT_EQ(t.screenLog().value(1), u"disconnect before legacy_login exception=scripted disconnect failure"_s);
}

TEST(AuthPageState, WhileBusyNothingElseStarts) {
    AuthPageTestBed t;
    t.server.answer(kLogin, ScriptedAnswer::json(200, kSession));
    t.state.setPasswordEmail(u"ann@example.com"_s);
    t.state.setPassword(u"secret-1"_s);
    t.state.setCodeEmail(u"ann@example.com"_s);
    t.state.setCode(u"1234"_s);

    // The flow starts without being awaited; the wait below returns once it is parked on the
    // manual clock, so the busy state can be inspected.
    t.state.signInWithPassword();  // waits 700 ms on the manual clock
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.bed.clock->pendingCount() > 0; }));
    EXPECT_TRUE(t.state.busy());
    EXPECT_EQ(t.state.codeButtonText(), u"Подождите..."_s);
    EXPECT_EQ(t.state.passwordButtonText(), u"Подождите..."_s);
    EXPECT_EQ(t.state.authStatus(), u"Готовим сеть..."_s);
    // Every other entry point is tried while busy; the single disconnect and single request
    // checked below show none of them started a flow.
    t.state.enterInCodeEmail();
    t.state.enterInCode();
    t.state.enterInPassword();
    t.state.createAccount();
    t.state.requestNewCode();

    // runUntil releases the parked wait and lets the password flow finish.
    EXPECT_TRUE(t.runUntil([&] { return !t.state.busy(); }));
    EXPECT_EQ(t.bed.backend->disconnects, 1);
    EXPECT_EQ(t.server.exchanges().size(), 1);
    EXPECT_EQ(t.state.passwordButtonText(), u"Войти по паролю"_s);
}

}  // namespace
}  // namespace vantrel
