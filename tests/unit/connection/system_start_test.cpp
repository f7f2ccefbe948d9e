// The settings rows of the system's start against the connection's test doubles: the
// autostart entry is written and removed with its row, a failure is told and leaves the row
// off; the tunnel service starts with the system while the tunnel is up and the row is on,
// and on demand again when the row goes off; each change of a preference is one save.

#include "app/connection/system_start_state.h"
#include "tests/support/temp_drive.h"
#include "tests/unit/connection/connection_test_bed.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::ConnectionBed;
using test::ScopedEnv;

QStringList startTypeRequests(const ConnectionBed &bed) {
    return bed.script->journal.filter(u"keep across restarts"_s);
}

TEST(SystemStartTest, TheTunnelStartsWithTheSystemWhileItIsUpAndTheRowIsOn) {
    ConnectionBed bed;
    SystemStartState start(bed.context, bed.connection);
    QSignalSpy saves(&start, &SystemStartState::prefsChanged);

    start.setKeepVpnOnAcrossRestarts(true);  // the tunnel is down: the next connect sets it
    EXPECT_TRUE(startTypeRequests(bed).isEmpty());
    bed.press();
    ASSERT_TRUE(bed.connection.isVpnEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !startTypeRequests(bed).isEmpty(); }));
    EXPECT_EQ(startTypeRequests(bed), QStringList{u"keep across restarts true"_s});

    start.setKeepVpnOnAcrossRestarts(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return startTypeRequests(bed).size() == 2; }));
    start.setKeepVpnOnAcrossRestarts(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return startTypeRequests(bed).size() == 3; }));
    EXPECT_EQ(startTypeRequests(bed),
              (QStringList{u"keep across restarts true"_s, u"keep across restarts false"_s, u"keep across restarts true"_s}));
    EXPECT_EQ(saves.count(), 3);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return bed.bed.clientLog().contains(u"keep tunnel across restarts keep=false ok=true message="_s); }));

    Prefs stored;
    start.storePrefs(stored);
    EXPECT_TRUE(stored.keepVpnOnAcrossRestarts);
    EXPECT_FALSE(stored.connectOnStart);
    start.applyPrefs(stored.copyWith({.connectOnStart = true}));
    EXPECT_TRUE(start.connectOnStart());
    EXPECT_EQ(saves.count(), 3);  // what was loaded is not saved again
}

TEST(SystemStartTest, TheStartWithTheSystemRowIsTheAutostartEntry) {
    QTemporaryDir home;
    ScopedEnv homeVariable("HOME", home.path());
    ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
    const QString entry = home.filePath(u".config/autostart/vantrel.desktop"_s);
    ConnectionBed bed;
    bed.runner->program = u"/opt/vantrel/corlix"_s;
    SystemStartState start(bed.context, bed.connection);
    EXPECT_FALSE(start.startWithSystem());

    start.setStartWithSystem(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.startWithSystem(); }));
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Exec=\"/opt/vantrel/corlix\" --background\n"));
    start.setStartWithSystem(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !start.startWithSystem(); }));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(bed.toasts.isEmpty());

    bed.runner->program.clear();  // nothing to register
    start.setStartWithSystem(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bed.toasts.isEmpty(); }));
    EXPECT_EQ(bed.toasts, QStringList{u"Не получилось включить запуск Vantrel вместе с системой."_s});
    EXPECT_FALSE(start.startWithSystem());
}

}  // namespace
}  // namespace vantrel
