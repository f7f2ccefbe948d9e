// Every preference reads as a valid value whatever the file holds.

#include "app/state/prefs.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace vantrel {

using namespace Qt::StringLiterals;

// A screen's state object that shows every preference.
class PrefsForm : public QObject {
    Q_OBJECT
    VANTREL_PREFS_PROPERTIES
};

namespace {

// One table row: a single-key JSON document and a predicate on the parsed Prefs. A predicate is
// used, rather than a full expected Prefs, so each row checks only the key it is about.
struct RuleCase {
    const char *json;  // one key
    std::function<bool(const Prefs &)> holds;
};

TEST(Prefs, ReadingRules) {
    // String values are trimmed, and a blank result falls back to the default. themeMode must
    // match exactly after trimming: "Dark" gives the default "light". A non-string serverId such
    // as 12 becomes "12", and null gives "auto". devices accepts whole-number strings, clamps to
    // 1..5 and rounds fractions, so 2.6 gives 3. The string "2.0" and true give the default 1.
    // trafficGb accepts a comma as the decimal point ("12,5" gives 12.5) and clamps to 1..800.
    // "nan", words and arrays give the default 20.
    const RuleCase cases[] = {
        {R"({"themeMode":"Dark"})", [](const Prefs &p) { return p.themeMode == u"light"_s; }},
        {R"({"themeMode":" dark "})", [](const Prefs &p) { return p.themeMode == u"dark"_s; }},
        {R"({"themeMode":""})", [](const Prefs &p) { return p.themeMode == u"light"_s; }},
        {R"({"language":"  "})", [](const Prefs &p) { return p.language == u"Русский"_s; }},
        {R"({"language":" English "})", [](const Prefs &p) { return p.language == u"English"_s; }},
        {R"({"serverId":null})", [](const Prefs &p) { return p.serverId == u"auto"_s; }},
        {R"({"serverId":12})", [](const Prefs &p) { return p.serverId == u"12"_s; }},
        {R"({"devices":"3"})", [](const Prefs &p) { return p.devices == 3; }},
        {R"({"devices":" 4 "})", [](const Prefs &p) { return p.devices == 4; }},
        {R"({"devices":9})", [](const Prefs &p) { return p.devices == 5; }},
        {R"({"devices":2.6})", [](const Prefs &p) { return p.devices == 3; }},
        {R"({"devices":"2.0"})", [](const Prefs &p) { return p.devices == 1; }},
        {R"({"devices":-7})", [](const Prefs &p) { return p.devices == 1; }},
        {R"({"devices":true})", [](const Prefs &p) { return p.devices == 1; }},
        {R"({"devices":18446744073709551615})", [](const Prefs &p) { return p.devices == 5; }},
        {R"({"trafficGb":"12,5"})", [](const Prefs &p) { return p.trafficGb == 12.5; }},
        {R"({"trafficGb":" 7.5 "})", [](const Prefs &p) { return p.trafficGb == 7.5; }},
        {R"({"trafficGb":0})", [](const Prefs &p) { return p.trafficGb == 1.0; }},
        {R"({"trafficGb":5000})", [](const Prefs &p) { return p.trafficGb == 800.0; }},
        {R"({"trafficGb":"abc"})", [](const Prefs &p) { return p.trafficGb == 20.0; }},
        {R"({"trafficGb":"nan"})", [](const Prefs &p) { return p.trafficGb == 20.0; }},
        {R"({"trafficGb":[]})", [](const Prefs &p) { return p.trafficGb == 20.0; }},
        {R"({"trafficPack":" "})", [](const Prefs &p) { return p.trafficPack == u"gb20"_s; }},
        {R"({"optNoAds":"no"})", [](const Prefs &p) { return !p.optNoAds; }},
        {R"({"optNoAds":" yes"})", [](const Prefs &p) { return p.optNoAds; }},
        {R"({"optAutoRenew":"FALSE"})", [](const Prefs &p) { return !p.optAutoRenew; }},
        {R"({"optAutoRenew":"maybe"})", [](const Prefs &p) { return p.optAutoRenew; }},
        {R"({"optDedicatedIp":2})", [](const Prefs &p) { return p.optDedicatedIp; }},
        {R"({"optDedicatedIp":"1"})", [](const Prefs &p) { return p.optDedicatedIp; }},
        {R"({"optSmartRouting":0})", [](const Prefs &p) { return !p.optSmartRouting; }},
        {R"({"socialOnlyEnabled":{}})", [](const Prefs &p) { return !p.socialOnlyEnabled; }},
        {R"({"socialOnlyApps":[" telegram ","",null,5]})",
         [](const Prefs &p) {
             // Each entry is trimmed. Empty strings and nulls are dropped, and numbers become
             // strings, so [" telegram ","",null,5] gives telegram and "5".
             return p.socialOnlyApps == QStringList({u"telegram"_s, u"5"_s});
         }},
        {R"({"socialOnlyApps":"telegram"})",
         [](const Prefs &p) {
             // A value that is not an array gives the default list. A valid array whose entries
             // are all dropped gives an empty list instead (next row).
             return p.socialOnlyApps == QStringList({u"telegram"_s, u"instagram"_s});
         }},
        {R"({"socialOnlyApps":[null," "]})", [](const Prefs &p) { return p.socialOnlyApps.isEmpty(); }},
        {R"({"selectedApps":["b","a"]})",
         [](const Prefs &p) {
             // The list keeps its stored order and is not sorted.
             return p.selectedApps == QStringList({u"b"_s, u"a"_s});
         }},
        {R"({"leakProtection":"no"})", [](const Prefs &p) { return !p.leakProtection; }},
        {R"({"leakProtection":null})", [](const Prefs &p) { return p.leakProtection; }},
        // Only addresses could reach a configuration's DNS line: a line break would add keys.
        {R"({"customDnsServers":[" 1.1.1.1 ","9.9.9.9\nPostUp = rm -rf /","2001:DB8::1","1.1.1.1",7,null]})",
         [](const Prefs &p) {
             return p.customDnsServers == QStringList({u"1.1.1.1"_s, u"2001:db8::1"_s});
         }},
        {R"({"customDnsServers":"1.1.1.1"})", [](const Prefs &p) { return p.customDnsServers.isEmpty(); }},
    };
    // Booleans follow the rows above: "no", "FALSE" and 0 give false; " yes", 2 and "1" give true.
    // "maybe", {} and null keep the key's default, which is true for optAutoRenew and
    // leakProtection and false for socialOnlyEnabled.
    for (const RuleCase &c : cases) {
        // Labels any failure with the row's JSON, since all rows share one test.
        SCOPED_TRACE(c.json);
        EXPECT_TRUE(c.holds(Prefs::fromJson(Json::parse(c.json))));
    }
}

// Numbers a file (or another version) may hold, far outside the range or not numbers at
// all: each lands inside the range, never wraps around to the other end.
TEST(Prefs, NumbersAreLimitedBeforeTheyAreRounded) {
    // NaN and the infinities cannot be written as JSON text, so they are built through
    // Json(double).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Out-of-range values are clamped before rounding, so nothing wraps. 1e19 and
    // 18446744073709551616 (2^64) give 5. -1e19 and -inf give 1, and NaN gives 1. Inside the
    // range, 5.4 gives 5, 4.5 gives 5, and 1.49, 0.2 and -0.6 give 1. The string "1e19" is not a
    // whole-number string, so it gives the default 1.
    const std::pair<Json, qint64> devices[] = {
        {Json::parse("1e19"), 5},
        {Json::parse("-1e19"), 1},
        {Json::parse("18446744073709551616"), 5},
        {Json(inf), 5},
        {Json(-inf), 1},
        {Json(nan), 1},
        {Json(5.4), 5},
        {Json(4.5), 5},
        {Json(0.2), 1},
        {Json(1.49), 1},
        {Json(-0.6), 1},
        {Json("1e19"), 1},
    };
    for (const auto &[value, expected] : devices) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(Prefs::fromJson(Json{{"devices", value}}).devices, expected);
    }
    // For trafficGb, NaN gives the default 20, while +inf and 1e19 stop at the 800 cap and -inf at
    // the floor of 1.
    const std::pair<Json, double> traffic[] = {{Json(nan), 20.0}, {Json(inf), 800.0}, {Json(-inf), 1.0}, {Json::parse("1e19"), 800.0}};
    for (const auto &[value, expected] : traffic) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(Prefs::fromJson(Json{{"trafficGb", value}}).trafficGb, expected);
    }
}

TEST(Prefs, AnythingButAnObjectGivesTheDefaults) {
    // "{}" is an object, but with every key missing each field takes its default, so it matches
    // the other three inputs.
    for (const char *json : {"[1,2]", "\"x\"", "null", "{}"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(Prefs::fromJson(Json::parse(json)), Prefs());
    }
}

// toJson writes all keys in one fixed order. trafficGb is written as the double 20.0 even when it
// holds a whole number.
TEST(Prefs, WrittenShapeHasEveryKeyInOrder) {
    EXPECT_EQ(Prefs().toJson().dump(),
              R"({"themeMode":"light","language":"Русский","serverId":"auto","socialOnlyEnabled":false,)"
              R"("socialOnlyApps":["telegram","instagram"],"selectedApps":[],"trafficPack":"gb20","trafficGb":20.0,"devices":1,)"
              R"("optNoAds":true,"optSmartRouting":true,"optDedicatedIp":false,"optAutoRenew":true,)"
              R"("leakProtection":true,"customDnsServers":[],"connectOnStart":false,"keepVpnOnAcrossRestarts":false})");
    // Only the fields named in the designated initializer change; every other field keeps its
    // value from the Prefs copied.
    const Prefs changed = Prefs().copyWith({.serverId = u"nl-1"_s, .devices = 3});
    EXPECT_EQ(changed.serverId, u"nl-1"_s);
    EXPECT_EQ(changed.devices, 3);
    EXPECT_EQ(changed.themeMode, u"light"_s);
    // Reading back what toJson wrote gives an equal Prefs, so no field is lost or reshaped on a
    // save and reload.
    EXPECT_EQ(Prefs::fromJson(changed.toJson()), changed);
}

// The keys come from toJson, so a key written to the file without a matching property in the macro
// fails here.
TEST(PrefsProperties, OnePropertyWithAChangeSignalPerRowStartingFromItsDefault) {
    PrefsForm form;
    EXPECT_EQ(form.prefs(), Prefs());
    const QMetaObject *meta = form.metaObject();
    const Json rows = Prefs().toJson();
    for (const auto &[key, value] : rows.items()) {
        SCOPED_TRACE(key);
        // indexOfProperty returns -1 for an unknown name, and property(-1) is invalid, so the
        // ASSERT stops this key's checks early.
        const QMetaProperty property = meta->property(meta->indexOfProperty(key.c_str()));
        ASSERT_TRUE(property.isValid());
        EXPECT_TRUE(property.isWritable());
        // Each notify signal is named after its key plus "Changed", the naming QML change handlers
        // rely on.
        EXPECT_EQ(property.notifySignal().name(), QByteArray::fromStdString(key + "Changed"));
    }
}

// The second setPrefs with the same value emits nothing. So each changed field signals exactly
// once, and the unchanged themeMode never does.
TEST(PrefsProperties, OnlyRealChangesSignalAndThePrefsComeBackWhole) {
    PrefsForm form;
    QSignalSpy serverId(&form, &PrefsForm::serverIdChanged);
    QSignalSpy devices(&form, &PrefsForm::devicesChanged);
    QSignalSpy themeMode(&form, &PrefsForm::themeModeChanged);
    const Prefs changed = Prefs().copyWith({.serverId = u"nl-1"_s, .devices = 3});

    form.setPrefs(changed);
    form.setPrefs(changed);

    EXPECT_EQ(serverId.count(), 1);
    EXPECT_EQ(devices.count(), 1);
    EXPECT_EQ(themeMode.count(), 0);
    EXPECT_EQ(form.prefs(), changed);
    // setProperty returns true only for a declared, writable property. The value then appears in
    // prefs(), proving it went through the same storage.
    EXPECT_TRUE(form.setProperty("trafficGb", 12.5)) << "QML writes through the same setter";
    EXPECT_EQ(form.prefs().trafficGb, 12.5);
}

}  // namespace
}  // namespace vantrel

#include "prefs_test.moc"
