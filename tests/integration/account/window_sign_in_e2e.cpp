// The window against the development stack, run inside the stack's client namespace by
// window_sign_in_e2e.sh: a new user signs in by e-mail code read from the stack's mailbox,
// binds a phone with the SMS code, a background refresh after the operator revoked the
// session only notes it, the next user action signs out to the sign-in screen; then an
// account is created and signed in with a password.

#include "app/core/root_shell_state.h"
#include "platform/windows_env.h"
#include "tests/support/gui_harness.h"

#include <QFile>
#include <QProcess>
#include <QQmlProperty>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// Limit for each single wait in the flow, in milliseconds.
constexpr int kFlowTimeoutMs = 30000;

// The last code the stack sent to `recipient`.
QString lastCode(const QString &recipient) {
    // Yields an empty code when the mailbox file cannot be opened or no line matches.
    QFile mailbox(qEnvironmentVariable("VANTREL_E2E_DATA") + u"/mailbox.txt"_s);
    if (!mailbox.open(QIODevice::ReadOnly)) return {};
    // The recipient is escaped because it can hold regex characters, such as the leading + of a
    // phone number. The code must be exactly four digits between spaces.
    const QRegularExpression line(u" to="_s + QRegularExpression::escape(recipient) + u" code=([0-9]{4}) "_s);
    QString code;
    for (const QString &text : QString::fromUtf8(mailbox.readAll()).split(u'\n')) {
        const auto match = line.match(text);
        // Later matches overwrite earlier ones, so the newest code sent to the recipient wins.
        if (match.hasMatch()) code = match.captured(1);
    }
    return code;
}

void operatorCommand(const QStringList &arguments) {
    QProcess devapi;
    devapi.start(qEnvironmentVariable("VANTREL_DEVAPI"), arguments + QStringList{u"--data"_s, qEnvironmentVariable("VANTREL_E2E_DATA")});
    // Allows the operator tool 10 seconds. A fatal failure here returns only from this helper, not
    // from the calling test.
    ASSERT_TRUE(devapi.waitForFinished(10000));
    ASSERT_EQ(devapi.exitCode(), 0) << devapi.readAllStandardError().toStdString();
}

QStringList clientLog() {
    // The authentication log under the VANTREL_DRIVE_C directory, split into lines; an empty list
    // when the log cannot be opened.
    QFile log(qEnvironmentVariable("VANTREL_DRIVE_C") + u"/ProgramData/Corlix/auth.log"_s);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(u'\n') : QStringList();
}

class WindowSignIn : public ::testing::Test {
protected:
    WindowSignIn() {
        // The environment defaults are applied before the root window is shown.
        applyWindowsEnvironmentDefaults();
        gui.showRoot(u"CorlixApp"_s);
    }
    RootShellState *shell() const { return qvariant_cast<RootShellState *>(QQmlProperty::read(gui.find(u"rootShell"_s), u"shell"_s)); }
    bool waitShown(const QString &name) {
        return gui.waitFor([&] { return gui.isShown(name); }, kFlowTimeoutMs);
    }
    void signUpWithPassword(const QString &email, const QString &password, const QString &button) {
        gui.click(u"authPasswordTab"_s);
        // A short pause after switching tabs, before typing into the password fields.
        gui.settle(250);
        gui.typeText(u"passwordEmailField"_s, email);
        gui.typeText(u"passwordField"_s, password);
        gui.click(button);
        // On failure the sign-in status text is printed to show why the shell did not appear.
        ASSERT_TRUE(waitShown(u"rootShell"_s)) << gui.text(u"authStatus"_s).toStdString();
        EXPECT_EQ(shell()->email(), email);
    }

    test::GuiHarness gui;
};

TEST_F(WindowSignIn, CodePhoneRevocationAndPassword) {
    ASSERT_TRUE(waitShown(u"authPage"_s));

    gui.typeText(u"codeEmailField"_s, u"frank@example.com"_s);
    gui.click(u"codeMainButton"_s);
    ASSERT_TRUE(waitShown(u"codeField"_s)) << gui.text(u"authStatus"_s).toStdString();
    EXPECT_EQ(gui.text(u"authStatus"_s), u"Код отправлен на email."_s);
    gui.typeText(u"codeField"_s, lastCode(u"frank@example.com"_s));
    gui.click(u"codeMainButton"_s);
    ASSERT_TRUE(waitShown(u"rootShell"_s)) << gui.text(u"authStatus"_s).toStdString();

    ContactsState *contacts = shell()->contacts();
    contacts->openPhoneBinding();
    ASSERT_TRUE(waitShown(u"phoneBindingDialog"_s));
    // Waits for the dialog to stop being busy before typing.
    ASSERT_TRUE(gui.waitFor([&] { return !contacts->phoneBusy(); }, kFlowTimeoutMs));
    // The number is typed formatted. The SMS code is looked up under its digits-only form, and
    // that form is expected as the bound phone.
    gui.typeText(u"phoneField"_s, u"+7 900 123-45-67"_s);
    gui.click(u"phoneMainButton"_s);
    ASSERT_TRUE(waitShown(u"smsCodeField"_s)) << contacts->phoneStatusText().toStdString();
    gui.typeText(u"smsCodeField"_s, lastCode(u"+79001234567"_s));
    gui.click(u"phoneMainButton"_s);
    ASSERT_TRUE(gui.waitFor([&] { return !gui.isShown(u"phoneBindingDialog"_s); }, kFlowTimeoutMs))
        << contacts->phoneStatusText().toStdString();
    EXPECT_TRUE(contacts->phoneVerified());
    EXPECT_EQ(contacts->phoneText(), u"+79001234567"_s);

    operatorCommand({u"revoke-tokens"_s, u"--email"_s, u"frank@example.com"_s});
    // Started without being awaited, as a background refresh would be, after the operator revoked
    // the session.
    startDetached(u"background refresh"_s, contacts->_refreshEmailStatus(false));
    ASSERT_TRUE(
        gui.waitFor([&] { return clientLog().filter(u"invalid session ignored source=email_status"_s).size() == 1; }, kFlowTimeoutMs));
    EXPECT_TRUE(gui.isShown(u"rootShell"_s)) << "a background refresh only notes it";
    // The user-triggered refresh is the one that signs out to the sign-in page.
    contacts->refreshEmailStatus();
    ASSERT_TRUE(waitShown(u"authPage"_s));
    EXPECT_EQ(clientLog().filter(u"invalid session detected source=email_status logout=true disconnectVpn=false"_s).size(), 1);

    signUpWithPassword(u"grace@example.com"_s, u"grace-secret"_s, u"createAccountButton"_s);
    shell()->logout();
    ASSERT_TRUE(waitShown(u"authPage"_s));
    // Signing in again with the same credentials through the sign-in button checks the account
    // created above.
    signUpWithPassword(u"grace@example.com"_s, u"grace-secret"_s, u"passwordSignInButton"_s);
}

}  // namespace
}  // namespace vantrel
