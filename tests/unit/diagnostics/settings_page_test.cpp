// The settings tab inside the real shell: each row shows its value and does what it names
// (theme, the rows of the system's start, leak protection and the DNS sheet, language sheet,
// e-mail and phone refreshes, phone binding, sign-out, updates page, support page, about
// dialog); and from the app's root, signing out returns to the sign-in
// screen, removes the managed configuration and leaves a running tunnel up.

#include "app/core/root_shell_state.h"
#include "tests/support/await.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/scripted_tunnel_machine.h"
#include "tests/unit/diagnostics/diagnostics_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// A plain session file with a token, so the app finds a stored session at start and shows the gate
// page.
const QString kPlainSession = u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state\\session.json"_s;

// The tab scrolls: a row is brought into view first, as a user would.
void revealRow(test::GuiHarness &gui, const QString &row) {
    // The row is looked up before the scroller, and both must exist or the pointers below are
    // null.
    QQuickItem *item = gui.find(row);
    QQuickItem *scroller = gui.find(u"settingsScroller"_s);
    const auto *content = scroller->property("contentItem").value<QQuickItem *>();
    // The row's top is mapped into the scrolled content, so the value does not depend on the
    // current scroll.
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    // Worked example: with a row top of 900, a row height of 60 and a scroller height of 500,
    // bottom is 460, so contentY becomes min(900, 484) = 484. The row then ends 24 px above the
    // viewport's bottom. A row near the start gives a negative value, and max clamps it to 0.
    const qreal bottom = top + item->height() - scroller->height();
    scroller->setProperty("contentY", std::max(0.0, std::min(top, bottom + 24)));
    // Lets the scroll land before the caller clicks.
    gui.settle();
}

// One signed-in shell on its settings tab, against a scripted service.
struct SettingsScreen {
    // Builds the shell in a light theme with callbacks that only record. The status answers are
    // registered before construction because the shell queries the service as it starts.
    explicit SettingsScreen(Session session) {
        ShellInputs inputs;
        inputs.session = std::move(session);
        inputs.themeMode = u"light"_s;
        // Records the change and then forwards it to the shell, so the screen really flips theme.
        inputs.setThemeMode = [this](const QString &mode) {
            themeChanges << mode;
            shell->_updateThemeMode(mode);
        };
        // Counts sign-outs without doing one, so the shell stays up for the check.
        inputs.logout = [this]() -> QCoro::Task<> {
            ++logouts;
            co_return;
        };
        // The service knows the phone the session has.
        const Json phoneStatus{{"phone", utf8(inputs.session.phone.value_or(QString()))}, {"phoneVerified", false}};
        server.answer("/api/v1/auth/phone/status", test::ScriptedAnswer::json(200, QByteArray::fromStdString(phoneStatus.dump())));
        server.answer("/api/v1/auth/email/status", test::ScriptedAnswer::json(200, R"({"emailVerified":true})"));
        shell = std::make_unique<RootShellState>(std::move(inputs), bed.environment());
        // Waits for the start-up phone query, so a row's refresh later brings that count to
        // exactly 2.
        EXPECT_TRUE(gui.waitFor([&] { return shell->pendingVpnActionChecked() && server.count("/api/v1/auth/phone/status") == 1; }));
        gui.show(u"RootShell"_s, {{u"shell"_s, QVariant::fromValue(shell.get())}});
        gui.click(u"navSettings"_s);
        gui.settle();
    }

    void tap(const QString &row) {
        reveal(row);
        gui.click(row);
    }
    void reveal(const QString &row) { revealRow(gui, row); }

    // Members are destroyed in reverse order, so the harness goes first, then the shell, and the
    // scripted service outlives both.
    test::ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    test::ScriptedTunnelMachine machine{runner};
    test::ScriptedApi api;
    test::ScriptedHttpServer &server = api.server;
    QStringList themeChanges;
    int logouts = 0;
    std::unique_ptr<RootShellState> shell;
    test::GuiHarness gui;
};

Session sessionOf(const QString &email, std::optional<QString> phone) {
    // A throwaway test bed only supplies a session for the e-mail. The phone is then overwritten,
    // including with an empty string or nullopt.
    Session session = test::ScreenTestBed().session(email);
    session.phone = std::move(phone);
    return session;
}

TEST(SettingsPage, AccountRowsShowTheirValueOrTheFallback) {
    struct Case {
        const char *shot;
        QString email;
        std::optional<QString> phone;
        QString emailText;
        QString phoneText;
    };
    // An empty phone string and an absent phone both show the fallback. The row without a shot
    // name skips the screenshots.
    const Case cases[] = {
        {"settings", u"ann@example.com"_s, u"+79001234567"_s, u"ann@example.com"_s, u"+79001234567"_s},
        {"settings-no-contacts", QString(), u""_s, u"Не указана"_s, u"Не добавлен"_s},
        {nullptr, u"ann@example.com"_s, std::nullopt, u"ann@example.com"_s, u"Не добавлен"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.emailText.toStdString() + " " + row.phoneText.toStdString());
        SettingsScreen screen(sessionOf(row.email, row.phone));
        EXPECT_EQ(screen.gui.find(u"settingsEmail"_s)->property("value").toString(), row.emailText);
        EXPECT_EQ(screen.gui.find(u"settingsPhone"_s)->property("value").toString(), row.phoneText);
        EXPECT_EQ(screen.gui.find(u"settingsLanguage"_s)->property("value").toString(), u"Русский"_s);
        EXPECT_EQ(screen.gui.find(u"settingsAbout"_s)->property("line").toString(), u"Версия 0.2.39-windows-clean-server-ui, WINDOWS"_s);
        if (!row.shot) continue;
        screen.gui.screenshots(QString::fromLatin1(row.shot));
        screen.reveal(u"settingsAbout"_s);
        screen.gui.screenshots(QString::fromLatin1(row.shot) + u"-scrolled"_s);
    }
}

// Each row builds its own screen, so counts start from the start-up state. The theme starts light,
// so one tap gives dark, and a refresh row's count goes from 1 to 2.
TEST(SettingsPage, EachRowDoesWhatItNames) {
    struct Case {
        QString row;
        std::function<bool(SettingsScreen &)> done;
    };
    const Case cases[] = {
        {u"switchRowSwitch"_s, [](SettingsScreen &s) { return s.themeChanges == QStringList{u"dark"_s}; }},
        {u"settingsLanguage"_s, [](SettingsScreen &s) { return s.shell->choiceSheet()->open(); }},
        {u"settingsEmail"_s, [](SettingsScreen &s) { return s.server.count("/api/v1/auth/email/status") == 2; }},
        {u"settingsPhone"_s,
         [](SettingsScreen &s) { return s.shell->contacts()->phoneDialog()->open() && s.server.count("/api/v1/auth/phone/status") == 2; }},
        {u"settingsLogout"_s, [](SettingsScreen &s) { return s.logouts == 1; }},
        {u"settingsUpdates"_s, [](SettingsScreen &s) { return s.shell->updates()->shown() && s.gui.isShown(u"updatesPage"_s); }},
        {u"settingsSupport"_s,
         [](SettingsScreen &s) { return s.shell->settings()->diagnostics()->shown() && s.gui.isShown(u"diagnosticsPage"_s); }},
        {u"settingsAbout"_s, [](SettingsScreen &s) { return s.gui.isShown(u"aboutDialog"_s); }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.row.toStdString());
        SettingsScreen screen(sessionOf(u"ann@example.com"_s, std::nullopt));
        screen.tap(row.row);
        // Waits up to 10 seconds for the row's effect to show.
        EXPECT_TRUE(screen.gui.waitFor([&] { return row.done(screen); }, 10000));
        screen.gui.settle(250);
    }
}

// The protection rows: the switch and the DNS row show the kept choice; the DNS sheet
// refuses a list that is not all addresses with its reason under the field and keeps it
// open, and a good list closes it, shows in the row and is kept in the preferences.
TEST(SettingsPage, ProtectionRowsAndTheDnsSheet) {
    SettingsScreen screen(sessionOf(u"ann@example.com"_s, std::nullopt));
    LeakProtectionState &protection = *screen.shell->leakProtection();
    screen.reveal(u"settingsDnsServers"_s);
    EXPECT_TRUE(screen.gui.find(u"settingsLeakProtection"_s)->property("value").toBool()) << "on by default";
    EXPECT_EQ(screen.gui.find(u"settingsDnsServers"_s)->property("value").toString(), u"От сервера VPN"_s);
    screen.gui.screenshots(u"settings-protection"_s);

    screen.tap(u"settingsDnsServers"_s);
    ASSERT_TRUE(screen.gui.waitFor([&] { return screen.gui.isShown(u"dnsServersSheet"_s); }));
    screen.gui.settle(400);
    screen.gui.screenshots(u"settings-dns-sheet"_s);
    screen.gui.click(u"dnsChoiceCustom"_s);
    EXPECT_TRUE(protection.dnsEditorCustom());
    // A mixed list: the error names the first entry that is not an address, and the sheet stays
    // open.
    screen.gui.typeText(u"dnsServersField"_s, u"1.1.1.1, dns.google"_s);
    screen.gui.click(u"dnsServersSave"_s);
    EXPECT_TRUE(screen.gui.isShown(u"dnsServersSheet"_s));
    EXPECT_TRUE(screen.gui.isShown(u"dnsServersError"_s));
    EXPECT_EQ(screen.gui.text(u"dnsServersError"_s), u"«dns.google» — не IP-адрес. Впиши адреса IPv4 или IPv6 через запятую."_s);
    screen.gui.screenshots(u"settings-dns-sheet-error"_s);

    // Empties the editor through the state object, so the next typed list stands alone.
    protection.setDnsEditorText(QString());
    // Space-separated input; the row below shows it joined with commas.
    screen.gui.typeText(u"dnsServersField"_s, u"1.1.1.1 2606:4700:4700::1111"_s);
    screen.gui.click(u"dnsServersSave"_s);
    ASSERT_TRUE(screen.gui.waitFor([&] { return !protection.dnsEditorOpen(); }));
    EXPECT_TRUE(screen.gui.waitFor([&] { return !screen.gui.isShown(u"dnsServersSheet"_s); }));
    EXPECT_EQ(screen.gui.find(u"settingsDnsServers"_s)->property("value").toString(), u"1.1.1.1, 2606:4700:4700::1111"_s);

    screen.gui.flipSwitch(u"settingsLeakProtection"_s);
    ASSERT_TRUE(screen.gui.waitFor([&] { return !protection.leakProtection(); }));
    EXPECT_FALSE(screen.gui.find(u"settingsLeakProtection"_s)->property("value").toBool());
    // Preferences are written after a delay. Advancing the test clock by that delay triggers the
    // write.
    screen.bed.clock->advance(RootShellState::kPrefsSaveDelay);
    EXPECT_TRUE(screen.gui.waitFor([&] {
        // Both choices are checked as adjacent fields in one object, in this order.
        return screen.bed.drive.readFile(test::ScreenTestBed::kPrefs)
            .contains(R"("leakProtection":false,"customDnsServers":["1.1.1.1","2606:4700:4700::1111"])");
    }));
}

// Opens and closes the about dialog, then opens the support page and goes back to settings.
TEST(SettingsPage, TheAboutDialogAndTheSupportPageClose) {
    SettingsScreen screen(sessionOf(u"ann@example.com"_s, std::nullopt));
    screen.tap(u"settingsAbout"_s);
    screen.gui.settle();
    EXPECT_EQ(screen.gui.text(u"aboutTitle"_s), u"Vantrel"_s);
    EXPECT_EQ(screen.gui.text(u"aboutText"_s),
              u"Vantrel для Windows и Android.\n\nВерсия: 0.2.39-windows-clean-server-ui\n"
              u"На Windows системный компонент управляет VPN-действиями. На Android приложение использует системное разрешение VPN.\n\n"
              u"Если что-то не работает, раздел “Поддержка” отправит закодированный отчёт без паролей, токенов и приватных ключей."_s);
    screen.gui.screenshots(u"settings-about"_s);
    screen.gui.click(u"aboutOk"_s);
    EXPECT_FALSE(screen.gui.isShown(u"aboutDialog"_s));

    screen.tap(u"settingsSupport"_s);
    ASSERT_TRUE(screen.gui.waitFor([&] { return screen.gui.isShown(u"diagnosticsPage"_s); }));
    screen.gui.click(u"diagnosticsBack"_s);
    EXPECT_TRUE(screen.gui.waitFor([&] { return !screen.gui.isShown(u"diagnosticsPage"_s); }));
    EXPECT_TRUE(screen.gui.isShown(u"settingsPage"_s));
}

// The rows of the system's start. The autostart entry follows its switch and the switch the
// entry (one removed by hand reads as off); connect on start is a preference; keeping the VPN
// across restarts sets the tunnel service's start type whenever the tunnel is up with it on.
TEST(SettingsPage, TheStartRowsDoWhatTheyName) {
    QTemporaryDir home;
    // With HOME pointed at a temporary directory and XDG_CONFIG_HOME unset, the autostart entry is
    // written under that directory's .config folder.
    test::ScopedEnv homeVariable("HOME", home.path());
    test::ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
    const QString entry = home.filePath(u".config/autostart/vantrel.desktop"_s);
    SettingsScreen screen(sessionOf(u"ann@example.com"_s, std::nullopt));
    SystemStartState &start = *screen.shell->systemStart();
    ASSERT_FALSE(start.startWithSystem());
    QStringList toasts;
    QObject::connect(screen.shell->toasts(), &ToastQueue::posted, [&](const QString &text) { toasts << text; });

    screen.reveal(u"settingsStartWithSystem"_s);
    screen.gui.flipSwitch(u"settingsStartWithSystem"_s);
    ASSERT_TRUE(screen.gui.waitFor([&] { return start.startWithSystem(); }));
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The entry must start this test binary's own path, quoted, with the background flag.
    const QString exec = u"Exec=\"%1\" --background"_s.arg(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(QString::fromUtf8(written.readAll()).split(u'\n').contains(exec));
    screen.gui.flipSwitch(u"settingsConnectOnStart"_s);
    EXPECT_TRUE(start.connectOnStart());
    // Connect on start is only a preference, and it reaches the file once the save delay has
    // passed.
    screen.bed.clock->advance(RootShellState::kPrefsSaveDelay);
    EXPECT_TRUE(
        screen.gui.waitFor([&] { return screen.bed.drive.readFile(test::ScreenTestBed::kPrefs).contains(R"("connectOnStart":true)"); }));
    screen.reveal(u"settingsKeepVpnOn"_s);
    screen.gui.screenshots(u"settings-start"_s);

    QFile::remove(entry);  // by hand
    // The state does not watch the file; it is re-read explicitly and then reads as off.
    start.readStartWithSystem();
    EXPECT_FALSE(start.startWithSystem());
    EXPECT_FALSE(screen.gui.find(u"settingsStartWithSystem"_s)->property("value").toBool());

    screen.gui.flipSwitch(u"settingsKeepVpnOn"_s);  // the tunnel is down: nothing to set yet
    EXPECT_TRUE(start.keepVpnOnAcrossRestarts());
    // With this file present the next refresh finds the tunnel tool, which a tunnel needs.
    screen.bed.drive.writeFile(u"C:\\Program Files\\WireGuard\\wireguard.exe"_s, "exe");  // a tunnel needs WireGuard
    test::await(screen.shell->connection()->_refreshWireGuardState());
    screen.bed.backend->connected = true;
    // With the backend connected, syncing brings the tunnel up with the keep switch already on.
    test::await(screen.shell->connection()->_syncVpnStatus());
    ASSERT_TRUE(screen.shell->connection()->isVpnEnabled());
    ASSERT_TRUE(screen.gui.waitFor([&] { return !screen.bed.backend->keepRequests.empty(); }));
    // Exactly one request, asking to keep the tunnel, and no toasts, so no error was shown.
    EXPECT_EQ(screen.bed.backend->keepRequests, std::vector<bool>{true});
    EXPECT_EQ(toasts, QStringList());
}

// From the root: the theme switch rebuilds the app in the other theme and stores it; sign-out
// goes back to sign-in, the managed configuration goes, the tunnel stays.
TEST(SettingsPage, ThemeAndSignOutFromTheRoot) {
    // Runs the whole app from its root: a stored plain session, a minimal managed configuration
    // whose removal can be checked, and a tunnel already up.
    test::ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    bed.drive.writeFile(kPlainSession, R"({"accessToken":"t-1","email":"ann@example.com"})");
    bed.drive.writeFile(test::ScreenTestBed::kManagedConfig, "[Interface]\n");
    bed.backend->connected = true;
    test::GuiHarness gui;
    QQuickItem *root = gui.showRoot(u"CorlixApp"_s);
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"sessionGatePage"_s); }));
    gui.click(u"gateContinueButton"_s);
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"rootShell"_s); }));
    gui.click(u"navSettings"_s);
    gui.settle();

    // Two taps: the first turns dark and the second back to light. Each must reach the root and
    // the stored preferences while the settings page stays shown.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "on" : "off");
        gui.click(u"switchRowSwitch"_s);
        EXPECT_TRUE(gui.waitFor([&] { return root->property("dark").toBool() == dark; }));
        const QByteArray stored = dark ? R"("themeMode":"dark")" : R"("themeMode":"light")";
        EXPECT_TRUE(gui.waitFor([&] { return bed.drive.readFile(test::ScreenTestBed::kPrefs).contains(stored); }));
        EXPECT_TRUE(gui.isShown(u"settingsPage"_s));
    }

    revealRow(gui, u"settingsLogout"_s);
    gui.click(u"settingsLogout"_s);
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"authPage"_s); }));
    EXPECT_FALSE(bed.exists(test::ScreenTestBed::kManagedConfig));
    EXPECT_EQ(bed.storedSession(), std::nullopt);
    // Sign-out asks the backend for no disconnect, so a running tunnel stays up.
    EXPECT_EQ(bed.backend->disconnects, 0) << "a running tunnel stays up";
    EXPECT_TRUE(bed.backend->connected);
}

// The e-mail row's refresh answered "invalid token": the user is signed out and the sign-in
// screen shows why, in view for the toast's full four seconds.
TEST(SettingsPage, AnExpiredSessionSignsOutWithItsToastInViewOnTheSignInScreen) {
    test::ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    test::ScriptedApi api;
    // Every e-mail status request is answered 401 with an invalid-token detail.
    api.server.answer("/api/v1/auth/email/status", test::ScriptedAnswer::json(401, R"({"detail":"Invalid token"})"));
    bed.drive.writeFile(kPlainSession, R"({"accessToken":"t-1","email":"ann@example.com"})");
    test::GuiHarness gui;
    gui.showRoot(u"CorlixApp"_s);
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"sessionGatePage"_s); }));
    gui.click(u"gateContinueButton"_s);
    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"rootShell"_s); }));
    // The start-up refresh also gets the 401 but does not sign out. Only the row's refresh does.
    ASSERT_TRUE(gui.waitFor([&] { return api.server.count("/api/v1/auth/email/status") == 1; })) << "the start-up refresh only notes it";
    gui.click(u"navSettings"_s);
    gui.settle();

    revealRow(gui, u"settingsEmail"_s);
    gui.click(u"settingsEmail"_s);

    ASSERT_TRUE(gui.waitFor([&] { return gui.isShown(u"authPage"_s); }, 10000));
    EXPECT_TRUE(gui.waitFor([&] { return gui.isShown(u"toastText"_s); })) << gui.whyHidden(u"toastText"_s).toStdString();
    EXPECT_EQ(gui.text(u"toastText"_s), u"Сессия истекла. Войди снова."_s);
    gui.screenshots(u"sign-in-session-expired"_s);
    // One millisecond before the toast's time runs out it is still shown. The last millisecond
    // hides the bar.
    bed.clock->advance(ToastQueue::kShownFor - std::chrono::milliseconds(1));
    gui.settle();
    EXPECT_TRUE(gui.isShown(u"toastText"_s)) << gui.whyHidden(u"toastText"_s).toStdString();
    bed.clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(gui.waitFor([&] { return !gui.isShown(u"toastBar"_s); }));
}

}  // namespace
}  // namespace vantrel
