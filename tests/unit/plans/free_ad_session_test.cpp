// The free-session hooks: connecting never waits for a reward, and cancelling forgets a
// stored expiry in the platform's key-value store.

#include "app/plans/free_ad_session.h"
#include "app/foundation/key_value_store.h"
#include "tests/support/screen_test_bed.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

TEST(FreeAdSession, CancelForgetsAStoredExpiryAndLeavesOtherKeys) {
    // Before the first use of the store in this process, so it lives in the throwaway directory.
    QTemporaryDir config;
    test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
    test::ScreenTestBed bed;
    ShellContext context{bed.session(), bed.environment()};
    FreeAdSession session(context);
    const QString expiry = QString::fromLatin1(FreeAdSession::kExpiresAtKey);
    vantrelKeyValueStore()->setValue(expiry, u"2026-12-14T12:00:00Z"_s);
    vantrelKeyValueStore()->setValue(u"other"_s, 1);

    EXPECT_TRUE(session._ensureAdRewardForConnect());
    session._cancelFreeAdSessionTimer();

    EXPECT_FALSE(vantrelKeyValueStore()->contains(expiry));
    EXPECT_TRUE(vantrelKeyValueStore()->contains(u"other"_s));
    EXPECT_TRUE(QDir(config.path()).exists(u"Vantrel"_s)) << "the store lives in the user's configuration directory";
}

}  // namespace
}  // namespace vantrel
