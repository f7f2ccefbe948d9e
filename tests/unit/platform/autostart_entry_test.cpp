// The start-with-the-system entry on Linux: the XDG autostart file written, read back (as it
// is now, an entry removed or switched off by hand included) and removed.

#include "platform/host/autostart_entry.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vantrel::host {
namespace {

using namespace Qt::StringLiterals;
using test::ScopedEnv;

class AutostartEntryTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    ScopedEnv homeVariable{"HOME", home.path()};
    ScopedEnv configHome{"XDG_CONFIG_HOME", std::nullopt};
    QString entry = home.filePath(u".config/autostart/vantrel.desktop"_s);

    QByteArray entryText() const {
        QFile file(entry);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(AutostartEntryTest, WrittenReadBackAndRemoved) {
    EXPECT_EQ(readAutostartCommand(), std::nullopt);
    ASSERT_TRUE(writeAutostartEntry("/opt/vantrel/corlix"));
    EXPECT_EQ(QString::fromStdString(autostartEntryPath()), entry);
    EXPECT_EQ(entryText(),
              "[Desktop Entry]\nType=Application\nName=Vantrel\nExec=\"/opt/vantrel/corlix\" --background\nTerminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(readAutostartCommand(), "\"/opt/vantrel/corlix\" --background");
    // Writing again replaces the entry; nothing half-written is left beside it.
    ASSERT_TRUE(writeAutostartEntry("/opt/other/corlix"));
    EXPECT_EQ(readAutostartCommand(), "\"/opt/other/corlix\" --background");
    EXPECT_EQ(QDir(home.filePath(u".config/autostart"_s)).entryList(QDir::Files), QStringList{u"vantrel.desktop"_s});

    EXPECT_TRUE(removeAutostartEntry());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(readAutostartCommand(), std::nullopt);
    EXPECT_TRUE(removeAutostartEntry());  // nothing there is fine
}

TEST_F(AutostartEntryTest, AnEntryGoneOrSwitchedOffByHandReadsAsNone) {
    ASSERT_TRUE(writeAutostartEntry("/opt/vantrel/corlix"));
    QFile::remove(entry);
    EXPECT_EQ(readAutostartCommand(), std::nullopt);
    for (const QByteArray &switchedOff : {QByteArray("Hidden=true\n"), QByteArray("X-GNOME-Autostart-enabled=false\n")}) {
        SCOPED_TRACE(switchedOff.constData());
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=/usr/bin/corlix --background\n" + switchedOff);
        file.close();
        EXPECT_EQ(readAutostartCommand(), std::nullopt);
    }
}

// The desktop-entry rules: quoted, ", `, $ and \ escaped, then backslashes doubled for the
// value and % doubled for the field codes. A line break cannot be held at all.
TEST_F(AutostartEntryTest, ProgramPathsAreQuotedForTheExecKey) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"/opt/Vantrel app/corlix", R"("/opt/Vantrel app/corlix" --background)"},
        {"/opt/a\"b/corlix", R"("/opt/a\\"b/corlix" --background)"},
        {"/opt/$x`y`/corlix", R"("/opt/\\$x\\`y\\`/corlix" --background)"},
        {"/opt/a\\b/corlix", R"("/opt/a\\\\b/corlix" --background)"},
        {"/opt/100%/corlix", R"("/opt/100%%/corlix" --background)"},
        {"/opt/a\nb/corlix", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[program, exec] : cases) {
        SCOPED_TRACE(program);
        EXPECT_EQ(autostartExecValue(program), exec);
        EXPECT_EQ(writeAutostartEntry(program), exec.has_value());
    }
}

TEST_F(AutostartEntryTest, AnAbsoluteConfigHomeWinsARelativeOneDoesNot) {
    QTemporaryDir config;
    {
        ScopedEnv absolute("XDG_CONFIG_HOME", config.path());
        EXPECT_EQ(QString::fromStdString(autostartEntryPath()), config.filePath(u"autostart/vantrel.desktop"_s));
    }
    ScopedEnv relative("XDG_CONFIG_HOME", u"relative/config"_s);
    EXPECT_EQ(QString::fromStdString(autostartEntryPath()), entry);
}

}  // namespace
}  // namespace vantrel::host
