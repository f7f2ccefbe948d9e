// prefs.json on disk: damaged and legacy files, keys other versions wrote, and two patches
// that overlap.

#include "app/state/prefs_store.h"
#include "tests/support/as_nobody.h"
#include "tests/support/await.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// Path of the current preferences file on the test drive. readPrefs and patch both use it, and the
// legacy per-user file is only a fallback for reading.
const QString kCurrent = u"C:\\ProgramData\\Corlix\\state\\prefs.json"_s;

// Each test gets a fresh TempDrive and PrefsStore. The drive is declared first, so it is
// constructed before the store and destroyed after it.
class PrefsStoreTest : public ::testing::Test {
protected:
    // Returns the raw bytes, not parsed JSON, so the assertions check the exact key order and the
    // compact form the store writes.
    QByteArray current() const { return drive.readFile(kCurrent); }
    // Blocks until the store's patch task ends. An exception thrown by the write comes out of
    // await, which lets EXPECT_THROW see it.
    void patch(const char *json) const { test::await(store.patch(Json::parse(json))); }

    test::TempDrive drive;
    PrefsStore store;
};

// A top-level array is not an object, so reading falls back to the defaults. The next patch
// replaces the array with an object that holds only the patched key, not a full dump of the
// defaults.
TEST_F(PrefsStoreTest, AJsonListReadsAsDefaultsAndTheNextPatchWritesAnObject) {
    drive.writeFile(kCurrent, "[1,2]");
    EXPECT_EQ(test::await(store.readPrefs()), Prefs());
    patch(R"({"themeMode":"dark"})");
    EXPECT_EQ(current(), QByteArray(R"({"themeMode":"dark"})"));
}

// Truncated JSON reads as the defaults. The patch then writes a valid file that a later read
// parses.
TEST_F(PrefsStoreTest, ADamagedFileStartsOverFromTheDefaults) {
    drive.writeFile(kCurrent, R"({"serverId":"nl)");
    EXPECT_EQ(test::await(store.readPrefs()), Prefs());
    patch(R"({"serverId":"de-1"})");
    EXPECT_EQ(test::await(store.readPrefs()).serverId, u"de-1"_s);
}

// The unknown key "zz" keeps its nested value and its first place. "serverId" is changed where it
// stands, and "language", which is new, is appended at the end.
TEST_F(PrefsStoreTest, KeysOfOtherVersionsAndTheirOrderSurvivePatches) {
    drive.writeFile(kCurrent, R"({"zz":{"a":[1,2.5]},"themeMode":"light","serverId":"a"})");
    patch(R"({"serverId":"b","language":"English"})");
    EXPECT_EQ(current(), QByteArray(R"({"zz":{"a":[1,2.5]},"themeMode":"light","serverId":"b","language":"English"})"));
}

// With no current file, reads fall back to the legacy per-user file. The first patch merges into
// the legacy content and writes the current file. The legacy file itself is left untouched.
TEST_F(PrefsStoreTest, ALegacyFileIsReadUntilThePatchWritesTheMergedCurrentFile) {
    const QString legacy = u"C:\\Users\\ann\\AppData\\Roaming\\Corlix\\prefs.json"_s;
    drive.writeFile(legacy, R"({"serverId":"nl-1","legacyOnly":true})");

    EXPECT_EQ(test::await(store.readPrefs()).serverId, u"nl-1"_s);
    patch(R"({"themeMode":"dark"})");

    EXPECT_EQ(current(), QByteArray(R"({"serverId":"nl-1","legacyOnly":true,"themeMode":"dark"})"));
    EXPECT_EQ(drive.readFile(legacy), QByteArray(R"({"serverId":"nl-1","legacyOnly":true})"));
    // Rewriting the legacy file after the current one exists proves that reads no longer consult
    // it.
    drive.writeFile(legacy, R"({"serverId":"ignored"})");
    EXPECT_EQ(test::await(store.readPrefs()).serverId, u"nl-1"_s);
}

// Both patches are started before either is awaited, so the second one begins while the first may
// still be writing.
QCoro::Task<> overlappingPatches(PrefsStore store) {
    auto theme = store.patch(Json::parse(R"({"themeMode":"dark"})"));
    auto shell = store.patch(Json::parse(R"({"serverId":"nl-1","devices":2})"));
    co_await theme;
    co_await shell;
}

// The result holds the original key followed by the keys of both patches in the order the patches
// started. The listing includes hidden files, so any temporary file left behind would show up.
TEST_F(PrefsStoreTest, OverlappingPatchesKeepEachOthersKeysAndLeaveNoTemporaryFiles) {
    drive.writeFile(kCurrent, R"({"language":"English"})");
    test::await(overlappingPatches(store));

    EXPECT_EQ(current(), QByteArray(R"({"language":"English","themeMode":"dark","serverId":"nl-1","devices":2})"));
    EXPECT_EQ(QDir(drive.native(u"C:\\ProgramData\\Corlix\\state"_s)).entryList(QDir::Files | QDir::Hidden),
              QStringList({u"prefs.json"_s}));
}

// Unreadable is not absent: a patch that started from nothing would rewrite the file with
// the patched keys alone.
TEST_F(PrefsStoreTest, AFileThatCannotBeReadFailsThePatchAndStaysAsItIs) {
    if (!test::canActAsNobody()) GTEST_SKIP() << "needs root to act as another user";
    const QByteArray stored = R"({"language":"English","serverId":"nl-1","devices":3})";
    drive.writeFile(kCurrent, stored);
    // Mode 0200 leaves the owner permission to write the file but not to read it.
    test::handToNobody(drive, kCurrent, 0200);
    test::ScriptedProcessRunner runner;  // grants stay as they are
    {
        // Scoped so the test acts as itself again before checking the bytes below.
        const test::AsNobody nobody;
        EXPECT_EQ(test::await(store.readPrefs()), Prefs()) << "reading never fails";
        EXPECT_THROW(patch(R"({"themeMode":"dark"})"), std::exception);
    }
    // The bytes are compared as the test's own user. Identical bytes mean the failed patch wrote
    // nothing at all.
    EXPECT_EQ(current(), stored);
}

// A directory standing at the file's path makes the write fail, so the patch must throw.
TEST_F(PrefsStoreTest, AFileThatCannotBeWrittenFailsThePatch) {
    drive.makeDirectory(kCurrent);
    EXPECT_THROW(patch(R"({"themeMode":"dark"})"), std::exception);
}

}  // namespace
}  // namespace vantrel
