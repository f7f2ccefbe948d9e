// The stored session: protected at rest, plain and legacy files still read and stored again
// protected, and never another user's session.

#include "app/state/session_store.h"
#include "app/api/api_settings.h"
#include "app/api/api_transport.h"
#include "app/state/secure_local_file.h"
#include "tests/support/await.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// Per-user state directory. session.dat is the protected form and session.json the cleartext form
// a store may still find.
const QString kUserDir = u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"_s;
const QString kSecure = kUserDir + u"\\session.dat"_s;
const QString kPlain = kUserDir + u"\\session.json"_s;
// Each odd value checks a reading rule: the base URL ends in a slash, emailConfirmationRequired is
// the string "yes", and phone is null.
const QByteArray kSessionJson =
    R"({"accessToken":"tok-1","email":"ann@example.com","apiBaseUrl":"https://10.77.0.1:8443/","emailVerified":true,"emailConfirmationRequired":"yes","phone":null,"phoneVerified":false})";

// Members are constructed in declaration order, so api and the drive exist before the store does.
class SessionStoreTest : public ::testing::Test {
protected:
    // nullopt means no usable session was found.
    std::optional<Session> read() const { return test::await(store.read()); }
    // Decrypts the protected file, so tests can compare its plaintext with the session that was
    // read.
    std::optional<QString> secureText() const { return test::await(SecureLocalFile(kSecure).readString()); }

    ApiTestScope api;
    test::TempDrive drive;
    SessionStore store;
};

// Reading the plain file strips the base URL's trailing slash. It treats "yes" as false and null
// phone as no phone. It then stores the session protected and deletes the cleartext file.
TEST_F(SessionStoreTest, APlainSessionIsReadAndStoredAgainProtected) {
    drive.writeFile(kPlain, kSessionJson);

    const auto session = read();

    ASSERT_TRUE(session);
    EXPECT_EQ(session->accessToken, u"tok-1"_s);
    EXPECT_EQ(session->apiBaseUrl, u"https://10.77.0.1:8443"_s);
    EXPECT_TRUE(session->emailVerified);
    EXPECT_FALSE(session->emailConfirmationRequired) << "only JSON true counts";
    EXPECT_EQ(session->phone, std::nullopt);
    EXPECT_FALSE(QFile::exists(drive.native(kPlain))) << "no token stays in the clear once it is stored protected";
    const QByteArray atRest = drive.readFile(kSecure);
    EXPECT_FALSE(atRest.isEmpty());
    EXPECT_FALSE(atRest.contains("tok-1")) << "the token is never stored in the clear";
    EXPECT_EQ(Session::fromJson(Json::parse(utf8(*secureText()))), *session);
    // The read also registers the session's base URL with the transport under its token, so
    // requests carrying that bearer go to that base.
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"tok-1"_s), u"https://10.77.0.1:8443"_s);
}

// Writing a session with an empty token stores nothing a read would return. A protected file that
// cannot be decoded also reads as no session, with no exception.
TEST_F(SessionStoreTest, ASessionWithoutTokenIsNoSession) {
    test::await(store.write(Session{}));
    EXPECT_EQ(read(), std::nullopt);
    // Plain text where protected bytes are expected.
    drive.writeFile(kSecure, "not json at all");
    EXPECT_EQ(read(), std::nullopt);
}

// The stored session has no apiBaseUrl. The read fills in the base the store supplies, saves it
// into the protected file, and appends a line to auth.log in the shared directory, which the test
// creates beforehand.
TEST_F(SessionStoreTest, AMissingBaseIsFilledInAndStored) {
    drive.writeFile(kPlain, R"({"accessToken":"tok-2","email":"a@b.c"})");
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);

    const auto session = read();

    ASSERT_TRUE(session);
    EXPECT_EQ(session->apiBaseUrl, u"https://10.77.0.1:8443"_s);
    EXPECT_EQ(Session::fromJson(Json::parse(utf8(*secureText()))).apiBaseUrl, u"https://10.77.0.1:8443"_s);
    EXPECT_TRUE(
        drive.readFile(u"C:\\ProgramData\\Corlix\\auth.log"_s).contains("] UI session api base migrated to https://10.77.0.1:8443\n"));
}

// Sign-out clears every file a later start would read the session from, so no old token
// signs the user back in. Another user's files are not this user's to read or delete.
TEST_F(SessionStoreTest, AfterClearNoStoredSessionComesBack) {
    // A current session written through the store, so clear has a protected file and a registered
    // base URL to remove.
    Session current;
    current.accessToken = u"current"_s;
    current.apiBaseUrl = u"https://10.77.0.1:8443"_s;
    test::await(store.write(current));
    // Every legacy location a later start could read this user's session from, both protected and
    // plain, per-user and machine-wide.
    const QStringList legacy{
        u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\session.dat"_s,
        u"C:\\Users\\ann\\AppData\\Roaming\\Corlix\\session.json"_s,
        u"C:\\ProgramData\\Corlix\\session.json"_s,
    };
    drive.writeFile(kPlain, kSessionJson);
    for (const QString &file : legacy) drive.writeFile(file, R"({"accessToken":"legacy","apiBaseUrl":"https://10.77.0.1:9443"})");
    // A session in another user's profile, which clear must leave in place.
    const QString othersSession = u"C:\\Users\\bob\\AppData\\Roaming\\Corlix\\session.json"_s;
    drive.writeFile(othersSession, R"({"accessToken":"bobs"})");

    test::await(store.clear());

    // Clear also drops the transport's base URL for the current token.
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"current"_s), std::nullopt);
    for (const QString &file : QStringList{kSecure, kPlain} + legacy) EXPECT_FALSE(QFile::exists(drive.native(file))) << file.toStdString();
    EXPECT_TRUE(QFile::exists(drive.native(othersSession)));
    EXPECT_EQ(read(), std::nullopt);
}

// A plain legacy session is read once, then moved. The legacy file is deleted, and the second read
// comes from the new protected file.
TEST_F(SessionStoreTest, APlainLegacySessionLeavesNoCopyInTheClear) {
    const QString legacy = u"C:\\Users\\ann\\AppData\\Roaming\\Corlix\\session.json"_s;
    drive.writeFile(legacy, kSessionJson);
    ASSERT_TRUE(read());
    EXPECT_FALSE(QFile::exists(drive.native(legacy)));
    const auto again = read();
    ASSERT_TRUE(again) << "read back from the protected file";
    EXPECT_EQ(again->accessToken, u"tok-1"_s);
}

// Both forms sit in the same legacy directory. The protected .dat wins over the plain .json.
TEST_F(SessionStoreTest, AProtectedLegacySessionComesBeforeAPlainOne) {
    test::await(
        SecureLocalFile(u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\session.dat"_s).writeString(u"{\"accessToken\":\"sealed\"}"_s));
    drive.writeFile(u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\session.json"_s, R"({"accessToken":"plain"})");
    const auto found = read();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->accessToken, u"sealed"_s);
}

TEST_F(SessionStoreTest, AnotherUsersSessionIsNeverTakenOver) {
    drive.writeFile(u"C:\\Users\\bob\\AppData\\Roaming\\Corlix\\session.json"_s, R"({"accessToken":"bobs"})");
    EXPECT_EQ(read(), std::nullopt);
}

// The machine-wide legacy directories are open to every user: a session file there counts
// only when it is this user's own.
TEST_F(SessionStoreTest, ASessionPlantedInASharedLegacyDirectoryIsIgnored) {
    // Changing a file's owner to another user needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a file of another user";
    const QString planted = u"C:\\ProgramData\\Corlix\\state\\session.json"_s;
    drive.writeFile(planted, R"({"accessToken":"planted","apiBaseUrl":"https://10.77.0.1:8443"})");
    // Gives the file an owner id that differs from the running user's.
    ASSERT_EQ(::chown(drive.native(planted).toLocal8Bit().constData(), 65533, 65533), 0);
    EXPECT_EQ(read(), std::nullopt);
    // No protected copy is made from the foreign file either.
    EXPECT_FALSE(QFile::exists(drive.native(kSecure)));

    // The same file of this user's own, left by an earlier version, is still taken over.
    ASSERT_EQ(::chown(drive.native(planted).toLocal8Bit().constData(), ::geteuid(), ::getegid()), 0);
    // Ownership is now the running user's, so the same file is accepted.
    const auto found = read();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->accessToken, u"planted"_s);
}

// PowerShell exits with 1, so the protection step fails. The write throws and leaves both files
// empty, but the base URL is still registered for this token during the current run.
TEST_F(SessionStoreTest, WithoutProtectionNothingIsWrittenButTheSessionIsKnownForThisRun) {
    test::ScriptedProcessRunner runner;
    runner.answer(u"powershell.exe"_s, ProcessResult::exited(1, {}, u"no DPAPI"_s));
    Session session;
    session.accessToken = u"tok-3"_s;
    session.apiBaseUrl = u"https://10.77.0.1:9443"_s;

    EXPECT_THROW(test::await(store.write(session)), std::exception);

    EXPECT_TRUE(drive.readFile(kSecure).isEmpty());
    EXPECT_TRUE(drive.readFile(kPlain).isEmpty());
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"tok-3"_s), u"https://10.77.0.1:9443"_s);

    // A plain session that cannot be stored protected stays where it is: it is the only copy.
    drive.writeFile(kPlain, kSessionJson);
    // The read still returns the session even though it cannot be stored protected.
    ASSERT_TRUE(read());
    EXPECT_EQ(drive.readFile(kPlain), kSessionJson);
}

// toJson writes every key, false flags included, in a fixed order. copyWith takes a new base URL
// and keeps every other field, the phone among them.
TEST(Session, JsonFormKeepsItsKeyOrder) {
    Session session;
    session.accessToken = u"t"_s;
    session.email = u"e"_s;
    session.apiBaseUrl = u"https://a.example"_s;
    session.phone = u"+7"_s;
    EXPECT_EQ(
        session.toJson().dump(),
        R"({"accessToken":"t","email":"e","apiBaseUrl":"https://a.example","emailVerified":false,"emailConfirmationRequired":false,"phone":"+7","phoneVerified":false})");
    EXPECT_EQ(Session::fromJson(session.toJson()), session);
    EXPECT_EQ(session.copyWith(u"https://b.example"_s).apiBaseUrl, u"https://b.example"_s);
    EXPECT_EQ(session.copyWith(u"https://b.example"_s).phone, session.phone);
}

}  // namespace
}  // namespace vantrel
