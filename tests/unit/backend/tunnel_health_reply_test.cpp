// The service's /health answer read into the record every reader shares: what it takes,
// what it refuses, and the one test that judges a handshake against a wait.

#include "app/backend/tunnel_health.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// The refused rows also lack "ok" and handshakeAgeSeconds, so each proves that its whole shape is
// refused, not only its named flaw. The "no tunnel" answer equals a default-constructed
// TunnelHealth.
TEST(TunnelHealthReplyTest, TheAnswerIsReadOrRefusedWhole) {
    struct Case {
        const char *name;
        const char *json;
        std::optional<TunnelHealth> health;
    };
    const std::vector<Case> cases{
        {"healthy",
         R"({"ok":true,"verdict":"healthy","handshakeAgeSeconds":12,"rxStalledSeconds":0,"rxBytes":1234,"txBytes":5678,"networkChanges":2})",
         TunnelHealth{TunnelVerdict::Healthy, 12, 0, 1234, 5678, 2}},
        {"no handshake yet",
         R"({"ok":true,"verdict":"suspect","handshakeAgeSeconds":null,"rxStalledSeconds":6,"rxBytes":0,"txBytes":444,"networkChanges":0})",
         TunnelHealth{TunnelVerdict::Suspect, std::nullopt, 6, 0, 444, 0}},
        {"counters past 32 bits",
         R"({"ok":true,"verdict":"dead","handshakeAgeSeconds":200,"rxStalledSeconds":21,"rxBytes":5000000000,"txBytes":6000000000,"networkChanges":0})",
         TunnelHealth{TunnelVerdict::Dead, 200, 21, 5000000000ULL, 6000000000ULL, 0}},
        {"no tunnel",
         R"({"ok":true,"verdict":"no_tunnel","handshakeAgeSeconds":null,"rxStalledSeconds":0,"rxBytes":0,"txBytes":0,"networkChanges":0})",
         TunnelHealth{}},
        {"a verdict nobody knows", R"({"verdict":"sleepy","rxStalledSeconds":0,"rxBytes":0,"txBytes":0,"networkChanges":0})", std::nullopt},
        {"a count missing", R"({"verdict":"healthy","rxStalledSeconds":0,"rxBytes":0,"networkChanges":0})", std::nullopt},
        {"a count as text", R"({"verdict":"healthy","rxStalledSeconds":"0","rxBytes":0,"txBytes":0,"networkChanges":0})", std::nullopt},
        {"a negative byte count", R"({"verdict":"healthy","rxStalledSeconds":0,"rxBytes":-1,"txBytes":0,"networkChanges":0})",
         std::nullopt},
        {"the ping's answer", R"({"ok":true,"service":"VantrelService","authRequired":true})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tunnelHealthFromJson(Json::parse(c.json)), c.health);
    }
}

// A missing handshake never counts. An age of 6 passes a wait of 5 but fails a wait of 4, allowing
// one second of rounding. A NoTunnel verdict counts as judged, while Unknown does not.
TEST(TunnelHealthReplyTest, AHandshakeCountsWithinAWaitAndTheSecondItRoundsOff) {
    TunnelHealth health;
    EXPECT_FALSE(health.handshakeWithin(100));
    health.handshakeAgeSeconds = 6;
    EXPECT_TRUE(health.handshakeWithin(5));
    EXPECT_FALSE(health.handshakeWithin(4));
    EXPECT_TRUE(TunnelHealth{TunnelVerdict::NoTunnel}.judged());
    EXPECT_FALSE(TunnelHealth{TunnelVerdict::Unknown}.judged());
}

}  // namespace
}  // namespace vantrel
