// Where state lives for each shape of the environment, and which legacy directories the
// stores fall back to.

#include "app/state/corlix_local_paths.h"
#include "tests/support/await.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <QDir>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::await;
using test::ScopedEnv;
using test::TempDrive;

// Each case sets ProgramData, APPDATA and USERPROFILE, then checks both directories. The shared
// one ends in Corlix\state and falls back to C:\ProgramData. The user one ends in Vantrel\state
// and is taken from APPDATA, then USERPROFILE\AppData\Roaming, then the temp directory. A
// std::nullopt entry stands for an absent variable, and blanks count as absent.
TEST(LocalPaths, DirectoriesFollowTheEnvironment) {
    struct Case {
        std::optional<QString> programData, appData, userProfile;
        QString shared, user;
    };
    // This is the last fallback for the user directory, reached in the third case where APPDATA is
    // blank and USERPROFILE is absent. It is built with native separators so it compares as
    // backslash text.
    const QString tempState = QDir::toNativeSeparators(QDir::tempPath()) + u"\\Vantrel\\state"_s;
    const std::vector<Case> cases{
        {"C:\\ProgramData", "C:\\Users\\ann\\AppData\\Roaming", "C:\\Users\\ann", "C:\\ProgramData\\Corlix\\state",
         "C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"},
        {std::nullopt, std::nullopt, "D:\\Profiles\\ann", "C:\\ProgramData\\Corlix\\state",
         "D:\\Profiles\\ann\\AppData\\Roaming\\Vantrel\\state"},
        {"   ", "  ", std::nullopt, "C:\\ProgramData\\Corlix\\state", tempState},
        // The value is joined as it stands; trimming only decides whether it is present.
        {" E:\\Data", "E:\\Roam ", std::nullopt, " E:\\Data\\Corlix\\state", "E:\\Roam \\Vantrel\\state"},
    };
    for (const Case &c : cases) {
        // The three ScopedEnv objects live only for one loop pass, so each case starts from its
        // own environment and none leaks into the next.
        ScopedEnv programData("ProgramData", c.programData), appData("APPDATA", c.appData), profile("USERPROFILE", c.userProfile);
        EXPECT_EQ(CorlixLocalPaths::sharedStateDirSync(), c.shared);
        EXPECT_EQ(CorlixLocalPaths::userStateDirSync(), c.user);
    }
}

// The test is a textual prefix match that ignores case. The prefix counts only when the path ends
// there or a separator follows. "stateX" therefore fails, while "state/x" passes. A path written
// entirely with forward slashes fails because the text is not normalised before comparing.
TEST(LocalPaths, SharedStatePathComparesTextCaseInsensitively) {
    ScopedEnv programData("ProgramData", u"C:\\ProgramData"_s);
    const std::vector<std::pair<QString, bool>> cases{
        {"C:\\PROGRAMDATA\\corlix\\STATE\\prefs.json", true}, {"C:\\ProgramData\\Corlix\\state", true},
        {"C:\\ProgramData\\Corlix\\state/x", true},           {"C:\\ProgramData\\Corlix\\stateX", false},
        {"C:/ProgramData/Corlix/state/prefs.json", false},    {"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state\\session.dat", false},
    };
    for (const auto &[path, shared] : cases) EXPECT_EQ(CorlixLocalPaths::isSharedStatePath(path), shared) << qPrintable(path);
}

TEST(LocalPaths, LegacyDirectoriesInSearchOrderWithoutRepeats) {
    // With only TempDrive in place the paths resolve to ann's profile and C:\ProgramData, as the
    // hardening test below also relies on.
    TempDrive drive;
    for (const char *dir : {"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state", "C:\\Users\\ann\\AppData\\Roaming\\Corlix",
                            "C:\\ProgramData\\Corlix", "C:\\Users\\bob\\AppData\\Roaming\\Corlix", "C:\\Users\\eve\\Documents"}) {
        drive.makeDirectory(QString::fromLatin1(dir));
    }
    // A plain file directly under C:\Users must not be taken for a profile when other users'
    // directories are scanned.
    drive.writeFile(u"C:\\Users\\notes.txt"_s, "a file, not a profile");

    // The expected order is: the user state directory, APPDATA\Vantrel, APPDATA\Corlix,
    // ProgramData\Corlix, and then other profiles' Roaming\Corlix. Eve has no Corlix directory, so
    // she contributes nothing.
    const QStringList dirs = await(CorlixLocalPaths::legacyStateDirs());

    // ann's Corlix directory comes from APPDATA at place 3 and is not repeated from C:\Users;
    // the missing ProgramData state directory is skipped.
    const QStringList expected{"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state", "C:\\Users\\ann\\AppData\\Roaming\\Vantrel",
                               "C:\\Users\\ann\\AppData\\Roaming\\Corlix", "C:\\ProgramData\\Corlix",
                               "C:\\Users\\bob\\AppData\\Roaming\\Corlix"};
    EXPECT_EQ(dirs, expected);
}

// C:\ProgramData\Corlix\state exists here, yet without the two variables nothing is found. This
// means the search is built from the variables and from profiles, not from fixed drive paths.
TEST(LocalPaths, LegacyDirectoriesWithoutVariables) {
    TempDrive drive;
    ScopedEnv programData("ProgramData", std::nullopt), appData("APPDATA", std::nullopt);
    drive.makeDirectory(u"C:\\ProgramData\\Corlix\\state"_s);
    EXPECT_TRUE(await(CorlixLocalPaths::legacyStateDirs()).isEmpty());
}

// The answer is the full path in the first legacy directory that holds the file, here another
// user's profile. When no directory has the file, the answer is std::nullopt.
TEST(LocalPaths, FirstLegacyFileSearchesOtherProfiles) {
    TempDrive drive;
    drive.writeFile(u"C:\\Users\\bob\\AppData\\Roaming\\Corlix\\device_id.txt"_s, "win-abc");
    EXPECT_EQ(await(CorlixLocalPaths::firstLegacyFile(u"device_id.txt"_s)), u"C:\\Users\\bob\\AppData\\Roaming\\Corlix\\device_id.txt"_s);
    EXPECT_EQ(await(CorlixLocalPaths::firstLegacyFile(u"prefs.json"_s)), std::nullopt);
}

// The asynchronous variants create each directory and then mark it hidden and system with attrib.
// Only the commands at index 0 and 2 are pinned; the one between them is left unchecked.
TEST(LocalPaths, StateDirectoriesAreCreatedAndHardened) {
    TempDrive drive;
    test::ScriptedProcessRunner runner;
    EXPECT_EQ(await(CorlixLocalPaths::sharedStateDir()), u"C:\\ProgramData\\Corlix\\state"_s);
    EXPECT_EQ(await(CorlixLocalPaths::userStateDir()), u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"_s);
    EXPECT_TRUE(QFileInfo(drive.native(u"C:\\ProgramData\\Corlix\\state"_s)).isDir());
    EXPECT_TRUE(QFileInfo(drive.native(u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"_s)).isDir());
    const QStringList lines = runner.commandLines();
    // This guards the indexing below, so that too few commands fail the test instead of reading
    // past the list.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], u"attrib +h +s C:\\ProgramData\\Corlix\\state"_s);
    EXPECT_EQ(lines[2], u"attrib +h +s C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"_s);
}

}  // namespace
}  // namespace vantrel
