// The sign-in screen and the phone binding dialog driven through the GUI harness with real
// state objects: tabs with their cross-fade, Enter in each field, the busy state, the code
// field's limit, the WireGuard card, and screenshots of every state in both themes.

#include "app/account/contacts_state.h"
#include "tests/support/gui_harness.h"
#include "tests/unit/account/auth_page_test_bed.h"

#include <QQmlProperty>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScriptedAnswer;

// Drives the AuthPage view through GuiHarness, bound to the real auth state owned by
// AuthPageTestBed, while the bed's scripted server answers the three auth endpoints. The fixture
// scripts start to succeed and verify and login to refuse with 401, so every flow a test starts
// ends in a known status text. Tests click tabs and buttons, type into fields and press Enter,
// then run the flow until the state is idle. They then check visibility, opacity, enabled flags,
// server call counts and the status line.
const QByteArray kStart = "/api/v1/auth/challenge/start";
const QByteArray kVerify = "/api/v1/auth/challenge/verify";
const QByteArray kLogin = "/api/v1/auth/login";

// Fixture shared by every test here: the test bed with its state and scripted server, and a GUI
// harness showing the page bound to that state.
class AuthScreenTest : public ::testing::Test {
protected:
    // Scripts every answer before any flow can run: start is accepted with delivery ready, so the
    // code step is reachable. Verify and login are refused with 401, so both sign-in paths end in
    // their error status.
    AuthScreenTest() {
        t.server.answer(kStart, ScriptedAnswer::json(200, R"({"deliveryStatus":"sent","deliveryReady":true})"));
        t.server.answer(kVerify, ScriptedAnswer::json(401, R"({"detail":"invalid code"})"));
        t.server.answer(kLogin, ScriptedAnswer::json(401, R"({"detail":"invalid credentials"})"));
    }
    // Passes the bed's state object as the page's auth property, so the page reads and writes the
    // same state the test inspects.
    void show() { gui.show(u"AuthPage"_s, {{u"auth"_s, QVariant::fromValue(&t.state)}}); }
    // Focus is forced onto the named item first so the Return key sent to the window reaches that
    // field and not whichever item held focus. Settling afterwards lets the key handler and
    // bindings run.
    void pressEnterIn(const QString &field) {
        gui.find(field)->forceActiveFocus();
        QTest::keyClick(&gui.window(), Qt::Key_Return);
        gui.settle();
    }
    // Runs the flow an Enter or a tap started to its end.
    void finishFlow() {
        // The wait ends once the state is no longer busy and the bed's clock holds at most one
        // pending timer, so a single timer still queued does not hold the wait open.
        EXPECT_TRUE(t.runUntil([&] { return !t.state.busy() && t.bed.clock->pendingCount() <= 1; }));
        gui.settle();
    }
    // Reads the opacity two levels above the field, because the fade animates the whole form, not
    // the field.
    qreal opacityOf(const QString &field) const {
        // The form is the field's caption column's parent column.
        return gui.find(field)->parentItem()->parentItem()->opacity();
    }

    // Owns the state, the scripted server, the clock, the process runner, the drive and the
    // collected toasts used by the tests.
    test::AuthPageTestBed t;
    // Declared after the bed, so it is destroyed first and the view never outlives the state it is
    // bound to.
    test::GuiHarness gui;
};

TEST_F(AuthScreenTest, TabsCrossFadeBetweenTheForms) {
    show();
    EXPECT_TRUE(gui.isShown(u"codeEmailField"_s));
    EXPECT_FALSE(gui.isShown(u"passwordField"_s));
    EXPECT_FALSE(gui.isShown(u"codeField"_s));
    EXPECT_EQ(gui.text(u"codeMainButton"_s), u"Получить код"_s);
    gui.screenshots(u"auth-code-email"_s);

    gui.click(u"authPasswordTab"_s);
    EXPECT_EQ(t.state.tabIndex(), 1);
    // Checked right after the click with no settle: the password form is part way in while the
    // code form is still visible under it.
    EXPECT_GT(opacityOf(u"passwordField"_s), 0.0);
    EXPECT_LT(opacityOf(u"passwordField"_s), 1.0) << "fading in";
    EXPECT_GT(opacityOf(u"codeEmailField"_s), 0.0) << "still fading out under the password form";
    gui.settle(250);
    // After settle(250) the fade is expected to have finished: the new form is fully opaque and
    // the old one hidden.
    EXPECT_EQ(opacityOf(u"passwordField"_s), 1.0);
    EXPECT_FALSE(gui.isShown(u"codeEmailField"_s));
    EXPECT_EQ(gui.text(u"passwordSignInButton"_s), u"Войти по паролю"_s);
    EXPECT_EQ(gui.text(u"createAccountButton"_s), u"Создать аккаунт"_s);
    gui.screenshots(u"auth-password"_s);

    gui.click(u"authCodeTab"_s);
    gui.settle(250);
    EXPECT_EQ(t.state.tabIndex(), 0);
    EXPECT_TRUE(gui.isShown(u"codeEmailField"_s));
}

TEST_F(AuthScreenTest, EnterInEachFieldStartsItsFlow) {
    show();
    gui.typeText(u"codeEmailField"_s, u"ann@example.com"_s);
    pressEnterIn(u"codeEmailField"_s);
    finishFlow();
    // One start request reached the server, and the page moved to the code step.
    EXPECT_EQ(t.server.count(kStart), 1);
    ASSERT_TRUE(gui.isShown(u"codeField"_s));
    EXPECT_EQ(gui.text(u"codeMainButton"_s), u"Войти по коду"_s);
    EXPECT_TRUE(gui.isShown(u"newCodeButton"_s));

    pressEnterIn(u"codeEmailField"_s);  // in the code step, Enter in the address does nothing
    finishFlow();
    EXPECT_EQ(t.server.count(kStart), 1);

    // Typing "12a3456" leaves "1234": the letter is dropped and input stops at four digits, and
    // the state's code mirrors the field.
    gui.typeText(u"codeField"_s, u"12a3456"_s);
    EXPECT_EQ(gui.text(u"codeField"_s), u"1234"_s) << "digits only, at most 4";
    EXPECT_EQ(t.state.code(), u"1234"_s);
    gui.screenshots(u"auth-code-step"_s);
    pressEnterIn(u"codeField"_s);
    finishFlow();
    EXPECT_EQ(t.server.count(kVerify), 1);
    // Verify was answered 401, so the status line shows the rejected-code text.
    EXPECT_EQ(gui.text(u"authStatus"_s), u"Код не подошёл или уже истёк. Запроси новый код и попробуй снова."_s);

    gui.click(u"authPasswordTab"_s);
    gui.settle(250);
    gui.typeText(u"passwordEmailField"_s, u"ann@example.com"_s);
    gui.typeText(u"passwordField"_s, u"secret-1"_s);
    // The password field shows eight bullets, one per character of "secret-1", not the typed text.
    EXPECT_EQ(QQmlProperty::read(gui.find(u"passwordField"_s), u"displayText"_s).toString(), QString(8, u'•'));
    pressEnterIn(u"passwordEmailField"_s);  // only the password field signs in
    finishFlow();
    // Enter in the address field of the password tab sent no login.
    EXPECT_EQ(t.server.count(kLogin), 0);
    pressEnterIn(u"passwordField"_s);
    finishFlow();
    EXPECT_EQ(t.server.count(kLogin), 1);
    // Login was answered 401, so the status line shows the wrong-credentials text.
    EXPECT_EQ(gui.text(u"authStatus"_s), u"Неверный email или пароль. Проверь данные и попробуй снова."_s);
}

TEST_F(AuthScreenTest, BusyDisablesEverything) {
    // Sets the address on the state directly so the main button can start the flow without typing.
    t.state.setCodeEmail(u"ann@example.com"_s);
    show();
    gui.click(u"codeMainButton"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.bed.clock->pendingCount() > 0; }));  // the 700 ms after the disconnect
    gui.settle();
    // While the first flow waits on the clock, the state stays busy and the button and status show
    // the waiting texts.
    EXPECT_TRUE(t.state.busy());
    EXPECT_EQ(gui.text(u"codeMainButton"_s), u"Подождите..."_s);
    EXPECT_EQ(gui.text(u"authStatus"_s), u"Готовим сеть..."_s);
    for (const QString &name : {u"codeEmailField"_s, u"codeMainButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(gui.find(name)->isEnabled());
    }
    gui.screenshots(u"auth-busy"_s);
    // Busy is not limited to the tab that started it: after switching, every password-tab control
    // is disabled too.
    gui.click(u"authPasswordTab"_s);
    gui.settle(250);
    EXPECT_EQ(gui.text(u"passwordSignInButton"_s), u"Подождите..."_s);
    for (const QString &name : {u"passwordEmailField"_s, u"passwordField"_s, u"passwordSignInButton"_s, u"createAccountButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(gui.find(name)->isEnabled());
    }
    finishFlow();
    // Once the flow has run to its end, the sign-in button is enabled again.
    EXPECT_TRUE(gui.find(u"passwordSignInButton"_s)->isEnabled());
}

TEST_F(AuthScreenTest, WireGuardCardWhenTheProbeFindsNone) {
    show();
    // The card appears with no click, once the page's probe finds no component.
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"wireGuardSetupCard"_s); }));
    EXPECT_EQ(gui.text(u"wireGuardSetupTitle"_s), u"Нужен системный компонент"_s);
    EXPECT_EQ(gui.text(u"wireGuardSetupText"_s), u"Vantrel установит компонент для подключения."_s);
    EXPECT_EQ(gui.text(u"wireGuardInstallButton"_s), u"Установить"_s);
    gui.screenshots(u"auth-wireguard"_s);

    // No winget: the page opens, the toast says so, the card stays; a second tap while the
    // first runs starts nothing.
    const std::shared_ptr<AsyncEvent> release = AsyncEvent::create();
    // Holding the runner on this event keeps the first install running, so the installing text and
    // the disabled check button can be seen and a second request made meanwhile.
    t.runner.hold = release;
    gui.click(u"wireGuardInstallButton"_s);
    EXPECT_EQ(gui.text(u"wireGuardInstallButton"_s), u"Установка…"_s);
    EXPECT_FALSE(gui.find(u"wireGuardCheckAgainButton"_s)->isEnabled());
    gui.screenshots(u"auth-wireguard-installing"_s);
    // Second install request while the first is held; the single start command counted afterwards
    // shows it started nothing.
    t.state.installWireGuard();
    // Releases the held run so the first install can finish.
    release->set();
    ASSERT_TRUE(gui.waitFor([&] { return !t.state.installingWireGuard(); }));
    EXPECT_EQ(t.runner.commandLines().filter(u"cmd /c start"_s).size(), 1);
    EXPECT_EQ(t.toasts, QStringList{u"winget не найден. Открыл страницу установки системного компонента в браузере."_s});
    EXPECT_TRUE(gui.isShown(u"wireGuardSetupCard"_s));
    // The screen log holds exactly one request line and one result line carrying the toast's text.
    EXPECT_EQ(t.screenLog(),
              (QStringList{
                  u"wireguard install requested from auth"_s,
                  u"wireguard install auth ok=false msg=winget не найден. Открыл страницу установки системного компонента в браузере."_s}));

    // Placing the executable on the bed's drive and checking again makes the card go away, so the
    // check reads this path.
    t.bed.drive.writeFile(u"C:\\Program Files\\WireGuard\\wireguard.exe"_s, "exe");
    gui.click(u"wireGuardCheckAgainButton"_s);
    EXPECT_TRUE(gui.waitFor([&] { return !gui.isShown(u"wireGuardSetupCard"_s); }));
}

}  // namespace
}  // namespace vantrel
