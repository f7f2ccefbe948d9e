// The tariff selection and what the plan tab shows: the quote request, the server's profile
// applied within bounds, the subscription status and its date, and a billing order's outcome.

#include "app/plans/tariff_state.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// Volumes are rounded half away from zero: 20.5 becomes 21 and 1.5 becomes 2, while 2.4 becomes 2.
// The applications come out in alphabetical order, whatever order they were added in.
TEST(TariffSelection, TheQuoteRoundsTheVolumeHalfAwayFromZeroAndSortsTheApplications) {
    const std::pair<double, qint64> volumes[] = {{20.5, 21}, {2.4, 2}, {1.5, 2}, {800, 800}};
    for (const auto &[gb, sent] : volumes) {
        SCOPED_TRACE(gb);
        TariffSelection selection;
        selection.trafficGb = gb;
        EXPECT_EQ(selection.quoteRequest().trafficGb, sent);
    }
    TariffSelection selection;
    selection.selectedApps = {TariffApp::youtube, TariffApp::discord, TariffApp::steam};
    selection.trafficPack = TrafficPack::gb150;
    selection.devices = 3;
    selection.optDedicatedIp = true;
    const TariffQuoteRequest request = selection.quoteRequest();
    EXPECT_EQ(request.unlimitedApps, (QStringList{u"discord"_s, u"steam"_s, u"youtube"_s}));
    EXPECT_EQ(request.trafficPack, u"gb150"_s);
    EXPECT_EQ(request.devices, 3);
    EXPECT_TRUE(request.dedicatedIp);
}

// The date is taken in the zone the text states, not converted to UTC. 23:30-05:00 stays 05.03 and
// 01:00+03:00 shows 06.03. Fractions of any length are accepted. Text that does not parse,
// including the impossible 30 February, falls back to its first ten characters, so "скоро" is kept
// whole.
TEST(TariffState, TheExpiryIsShownAsItsDateInTheZoneItStates) {
    const std::pair<QString, QString> cases[] = {
        {u"2026-03-05T21:00:00Z"_s, u"05.03.2026"_s},
        {u"2026-03-05T23:30:00-05:00"_s, u"05.03.2026"_s},
        {u"2026-03-06T01:00:00.250+03:00"_s, u"06.03.2026"_s},
        {u"скоро"_s, u"скоро"_s},
        {u"next tuesday at noon"_s, u"next tuesd"_s},
        {u"2026-03-05T23:59:59.9999Z"_s, u"05.03.2026"_s},
        {u"2026-03-05T21:00:00.123456+03:00"_s, u"05.03.2026"_s},
        {u"2026-02-30T10:00:00Z"_s, u"2026-02-30"_s},
    };
    for (const auto &[text, shown] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(TariffState::_formatCompactDate(text), shown);
    }
}

// The profile's JSON as the service sends it, applied to a state whose selection is not
// the default one, so "the current value" can be told apart.
struct ProfileCase {
    // Each row holds the profile JSON and the selection, active flag and expiry line expected
    // after applying it.
    const char *name;
    const char *profile;
    TariffSelection expected;
    bool active;
    QString expiryLine;
};

// Starts from a default selection and applies only the given changes, so each row names just its
// differences.
TariffSelection selectionWith(std::function<void(TariffSelection &)> change) {
    TariffSelection selection;
    change(selection);
    return selection;
}

// The start selection is 50 GB, 2 devices and netflix. In the first row, 9 devices are clamped to
// 5 and 0.2 GB is raised to 1. In the second row, the padded unknown pack leaves the pack at its
// default, "icq" is dropped, the text "yes" does not set dedicated IP, and the absent numbers keep
// 50 and 2.
TEST(TariffState, TheServersProfileIsAppliedWithinBoundsOrNotAtAll) {
    const TariffSelection current = selectionWith([](TariffSelection &s) {
        s.trafficGb = 50;
        s.devices = 2;
        s.selectedApps = {TariffApp::netflix};
    });
    const ProfileCase cases[] = {
        {"devices 9 and 0.2 GB",
         R"({"selection":{"trafficPack":"gb50","trafficGb":0.2,"devices":9}})",
         selectionWith([](TariffSelection &s) {
             s.trafficPack = TrafficPack::gb50;
             s.trafficGb = 1;
             s.devices = 5;
             s.optAutoRenew = false;
         }),
         false,
         {}},
        {"unknown pack, absent numbers keep the current ones",
         R"({"selection":{"trafficPack":" gb9000 ","autoRenew":true,"dedicatedIp":"yes","unlimitedApps":["steam","icq","youtube"]}})",
         selectionWith([](TariffSelection &s) {
             s.trafficGb = 50;
             s.devices = 2;
             s.selectedApps = {TariffApp::steam, TariffApp::youtube};
         }),
         false,
         {}},
        {"active only inside subscription",
         R"({"isActive":false,"expiresAt":" ","subscription":{"isActive":true,"expiresAt":"2026-03-05T21:00:00Z"}})", current, true,
         u"Доступ до 05.03.2026"_s},
        {"top level first", R"({"isActive":true,"expiresAt":"2027-01-02T00:00:00Z","subscription":{"isActive":"true","expiresAt":"x"}})",
         current, true, u"Доступ до 02.01.2027"_s},
        {"a text true is not true", R"({"isActive":"true","subscription":[]})", current, false, {}},
        {"volume not a number: nothing applied",
         R"({"isActive":true,"expiresAt":"2026-03-05T21:00:00Z","selection":{"trafficPack":"gb5","trafficGb":"20"}})",
         current,
         false,
         {}},
        {"devices not an integer: nothing applied",
         R"({"isActive":true,"selection":{"trafficPack":"gb5","devices":2.5}})",
         current,
         false,
         {}},
    };
    for (const ProfileCase &row : cases) {
        SCOPED_TRACE(row.name);
        TariffState state;
        // The prefs are seeded from the current selection, and the ASSERT confirms the state
        // starts exactly there.
        TariffSelection start = current;
        Prefs prefs;
        prefs.trafficGb = start.trafficGb;
        prefs.devices = start.devices;
        prefs.selectedApps = QStringList{u"netflix"_s};
        state.applyPrefs(prefs);
        ASSERT_EQ(state.selection(), current);

        const auto profile = SubscriptionProfile::fromJson(Json::parse(row.profile));
        // The selection is applied before the subscription status, and each only when the profile
        // parsed. A mistyped volume or a fractional device count yields no profile, so everything
        // stays at the start.
        if (profile && profile->selection) state._applyTariffSelectionFromServer(*profile->selection);
        if (profile) state._applySubscriptionUiState(profile->subscription);

        EXPECT_EQ(state.selection(), row.expected);
        EXPECT_EQ(state.subscriptionActive(), row.active);
        // A top-level isActive of true wins over the subscription object. Otherwise the object's
        // values are used, and only a JSON boolean counts as true.
        EXPECT_EQ(state.statusLine(), row.active ? u"Trial активен"_s : u"Trial не активен"_s);
        EXPECT_EQ(state.expiryLine(), row.expiryLine);
    }
}

TEST(BillingOrderState, TheStatusDecidesTheOutcome) {
    using Outcome = BillingOrderState::Outcome;
    const std::pair<const char *, Outcome> cases[] = {
        {R"({"order":{"status":"paid"}})", Outcome::confirmed},
        {R"({"order":{"status":" activated "}})", Outcome::confirmed},
        {R"({"order":{"status":"canceled"}})", Outcome::ended},
        {R"({"order":{"status":"expired"}})", Outcome::ended},
        {R"({"order":{"status":"pending"}})", Outcome::pending},
        {R"({"order":{"status":"PAID"}})", Outcome::pending},
        {R"({"order":"paid"})", Outcome::pending},
    };
    for (const auto &[answer, outcome] : cases) {
        SCOPED_TRACE(answer);
        const BillingOrderState state = BillingOrderState::fromJson(Json::parse(answer));
        EXPECT_EQ(state.outcome, outcome);
        EXPECT_TRUE(state.order.is_object());
    }
}

}  // namespace
}  // namespace vantrel
