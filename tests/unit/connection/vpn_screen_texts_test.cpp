// What the VPN screen shows in each state of the connection.

#include "app/connection/vpn_screen_texts.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// The hint used whenever the connection is busy but no label was given.
const QString kWaiting = u"Подожди пару секунд. Мы уже запускаем VPN и специально блокируем повторные нажатия."_s;

TEST(VpnScreenTextsTest, ButtonAndStatus) {
    struct Case {
        const char *name;
        VpnScreenInputs in;
        QString label, icon;
        bool enabled;
        QString headline, hint;
    };
    // Builds the inputs from positional flags; WireGuard defaults to installed and reconnecting to
    // off.
    const auto in = [](bool connected, bool busy, bool locked, QString label, QString detail, bool installed = true,
                       bool reconnecting = false) {
        VpnScreenInputs inputs;
        inputs.reconnecting = reconnecting;
        inputs.connected = connected;
        inputs.busy = busy;
        inputs.locked = locked;
        inputs.busyLabel = label;
        inputs.statusDetail = detail;
        inputs.wireGuardInstalled = installed;
        return inputs;
    };
    const QString notice = u"VPN только что включился. Кнопка разблокируется через секунду."_s;
    // Being busy without a label picks its words from connected: "Подключаем..." when down,
    // "Отключаем..." when up, both with kWaiting as the hint.
    const Case cases[] = {
        {"idle", in(false, false, false, {}, {}), u"Подключить VPN"_s, u"play"_s, true, u"Отключено"_s, {}},
        {"connected", in(true, false, false, {}, {}), u"Отключить VPN"_s, u"pause"_s, true, u"Включено"_s, {}},
        {"connecting with a label", in(false, true, true, u"Получаем конфиг..."_s, u"Пробуем Netherlands #1."_s), u"Подключаем VPN..."_s,
         u"spinner"_s, false, u"Получаем конфиг..."_s, u"Пробуем Netherlands #1."_s},
        {"connecting without a label", in(false, true, true, {}, {}), u"Подключаем VPN..."_s, u"spinner"_s, false, u"Подключаем..."_s,
         kWaiting},
        {"disconnecting without a label", in(true, true, true, {}, {}), u"Отключаем VPN..."_s, u"spinner"_s, false, u"Отключаем..."_s,
         kWaiting},
        {"cooling down", in(true, false, true, {}, notice), u"Отключить VPN"_s, u"pause"_s, false, u"Включено"_s, notice},
        {"WireGuard missing", in(false, false, false, {}, {}, false), u"Подключить VPN"_s, u"play"_s, false, u"Отключено"_s, {}},
        // Mending a dead tunnel: the button stops it, whatever the last status check said.
        {"reconnecting", in(false, false, false, u"Восстанавливаем подключение..."_s, u"Пробуем Germany #1."_s, true, true),
         u"Отключить VPN"_s, u"pause"_s, true, u"Восстанавливаем подключение..."_s, u"Пробуем Germany #1."_s},
        {"reconnecting, being stopped", in(false, true, true, u"Отключаем VPN..."_s, u"Останавливаем переподключение."_s, true, true),
         u"Отключаем VPN..."_s, u"spinner"_s, false, u"Отключаем VPN..."_s, u"Останавливаем переподключение."_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // vpnScreenTexts is a plain function of its inputs, so each row needs no connection state.
        const VpnScreenTexts texts = vpnScreenTexts(row.in);
        EXPECT_EQ(texts.buttonLabel, row.label);
        EXPECT_EQ(texts.buttonIcon, row.icon);
        EXPECT_EQ(texts.buttonEnabled, row.enabled);
        EXPECT_EQ(texts.headline, row.headline);
        EXPECT_EQ(texts.hint, row.hint);
    }
}

TEST(VpnScreenTextsTest, ServerCardAndSocialOnlyLine) {
    ServerLocation london;
    london.id = u"gb-lon-1"_s;
    // The title is shown as "London #1" without its trailing word, and latency 72 shows as "72
    // ms".
    london.title = u"London #1 WireGuard"_s;
    london.latencyMs = 72;
    struct Case {
        const char *name;
        ServerLocation server;
        bool socialOnly;
        QString apps;
        QString title, subtitle, line;
    };
    // With routing off the apps are ignored and the fixed prompt shows; with routing on and no
    // apps the line reads "Через VPN: Не выбрано".
    const Case cases[] = {
        {"automatic, full tunnel", ServerLocation::automaticInitialSelection(), false, u"Telegram"_s, u"Самая быстрая локация"_s,
         u"Автовыбор"_s, u"Выбери приложения, которые должны идти через VPN"_s},
        {"a server, social only", london, true, u"Telegram, Discord"_s, u"London #1"_s, u"72 ms"_s, u"Через VPN: Telegram, Discord"_s},
        {"social only, nothing chosen", london, true, {}, u"London #1"_s, u"72 ms"_s, u"Через VPN: Не выбрано"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        VpnScreenInputs inputs;
        // Only the server and routing fields are set; every other input keeps its default.
        inputs.server = row.server;
        inputs.socialOnlyEnabled = row.socialOnly;
        inputs.socialOnlyAppTitles = row.apps;
        const VpnScreenTexts texts = vpnScreenTexts(inputs);
        EXPECT_EQ(texts.serverTitle, row.title);
        EXPECT_EQ(texts.serverSubtitle, row.subtitle);
        EXPECT_EQ(texts.socialOnlyLine, row.line);
    }
}

// Said only while the tunnel that runs blocks untunnelled traffic and nothing is under way.
TEST(VpnScreenTextsTest, ProtectionLine) {
    const QString line = u"Защита от утечек включена: весь трафик идёт только через VPN."_s;
    const struct {
        bool connected, busy, leakProtected;
        QString expected;
    } cases[] = {
        {true, false, true, line},
        {true, false, false, {}},
        {true, true, true, {}},
        {false, false, true, {}},
    };
    for (const auto &row : cases) {
        // The trace prints the three flags as digits, e.g. "101" for connected, not busy,
        // protected.
        SCOPED_TRACE(testing::Message() << row.connected << row.busy << row.leakProtected);
        VpnScreenInputs inputs;
        inputs.connected = row.connected;
        inputs.busy = row.busy;
        inputs.leakProtected = row.leakProtected;
        EXPECT_EQ(vpnScreenTexts(inputs).protectionLine, row.expected);
    }
}

}  // namespace
}  // namespace vantrel
