// The stored session: protected at rest, plain and legacy files still read and stored again
// protected, and never another user's session.

#include "app/state/session_store.h"
#include "app/api/api_settings.h"
#include "app/api/api_transport.h"
#include "app/state/secure_local_file.h"
#include "tests/support/await.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

const QString kUserDir = u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"_qs;
const QString kSecure = kUserDir + u"\\session.dat"_qs;
const QString kPlain = kUserDir + u"\\session.json"_qs;
const QByteArray kSessionJson =
    R"({"accessToken":"tok-1","email":"ann@example.com","apiBaseUrl":"https://10.77.0.1:8443/","emailVerified":true,"emailConfirmationRequired":"yes","phone":null,"phoneVerified":false})";

class SessionStoreTest : public ::testing::Test {
protected:
    std::optional<Session> read() const { return test::await(store.read()); }
    std::optional<QString> secureText() const { return test::await(SecureLocalFile(kSecure).readString()); }

    ApiTestScope api;
    test::TempDrive drive;
    SessionStore store;
};

TEST_F(SessionStoreTest, APlainSessionIsReadAndStoredAgainProtected) {
    drive.writeFile(kPlain, kSessionJson);

    const auto session = read();

    ASSERT_TRUE(session);
    EXPECT_EQ(session->accessToken, u"tok-1"_qs);
    EXPECT_EQ(session->apiBaseUrl, u"https://10.77.0.1:8443"_qs);
    EXPECT_TRUE(session->emailVerified);
    EXPECT_FALSE(session->emailConfirmationRequired) << "only JSON true counts";
    EXPECT_EQ(session->phone, std::nullopt);
    EXPECT_EQ(drive.readFile(kPlain), kSessionJson) << "the plain file stays as it is";
    const QByteArray atRest = drive.readFile(kSecure);
    EXPECT_FALSE(atRest.isEmpty());
    EXPECT_FALSE(atRest.contains("tok-1")) << "the token is never stored in the clear";
    EXPECT_EQ(Session::fromJson(Json::parse(utf8(*secureText()))), *session);
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"tok-1"_qs), u"https://10.77.0.1:8443"_qs);
}

TEST_F(SessionStoreTest, ASessionWithoutTokenIsNoSession) {
    test::await(store.write(Session{}));
    EXPECT_EQ(read(), std::nullopt);
    drive.writeFile(kSecure, "not json at all");
    EXPECT_EQ(read(), std::nullopt);
}

TEST_F(SessionStoreTest, AMissingBaseIsFilledInAndStored) {
    drive.writeFile(kPlain, R"({"accessToken":"tok-2","email":"a@b.c"})");
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_qs);

    const auto session = read();

    ASSERT_TRUE(session);
    EXPECT_EQ(session->apiBaseUrl, u"https://10.77.0.1:8443"_qs);
    EXPECT_EQ(Session::fromJson(Json::parse(utf8(*secureText()))).apiBaseUrl, u"https://10.77.0.1:8443"_qs);
    EXPECT_TRUE(
        drive.readFile(u"C:\\ProgramData\\Corlix\\auth.log"_qs).contains("] UI session api base migrated to https://10.77.0.1:8443\n"));
}

TEST_F(SessionStoreTest, AfterClearALegacySessionIsFoundAgain) {
    Session current;
    current.accessToken = u"current"_qs;
    current.apiBaseUrl = u"https://10.77.0.1:8443"_qs;
    test::await(store.write(current));
    drive.writeFile(kPlain, kSessionJson);
    drive.writeFile(u"C:\\Users\\ann\\AppData\\Roaming\\Corlix\\session.json"_qs,
                    R"({"accessToken":"legacy","apiBaseUrl":"https://10.77.0.1:9443"})");

    test::await(store.clear());

    EXPECT_TRUE(drive.readFile(kSecure).isEmpty());
    EXPECT_TRUE(drive.readFile(kPlain).isEmpty());
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"current"_qs), std::nullopt);
    const auto found = read();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->accessToken, u"legacy"_qs);
    EXPECT_EQ(found->apiBaseUrl, u"https://10.77.0.1:9443"_qs);
}

TEST_F(SessionStoreTest, AProtectedLegacySessionComesBeforeAPlainOne) {
    test::await(
        SecureLocalFile(u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\session.dat"_qs).writeString(u"{\"accessToken\":\"sealed\"}"_qs));
    drive.writeFile(u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\session.json"_qs, R"({"accessToken":"plain"})");
    const auto found = read();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->accessToken, u"sealed"_qs);
}

TEST_F(SessionStoreTest, AnotherUsersSessionIsNeverTakenOver) {
    drive.writeFile(u"C:\\Users\\bob\\AppData\\Roaming\\Corlix\\session.json"_qs, R"({"accessToken":"bobs"})");
    EXPECT_EQ(read(), std::nullopt);
}

TEST_F(SessionStoreTest, WithoutProtectionNothingIsWrittenButTheSessionIsKnownForThisRun) {
    test::ScriptedProcessRunner runner;
    runner.answer(u"powershell.exe"_qs, ProcessResult::exited(1, {}, u"no DPAPI"_qs));
    Session session;
    session.accessToken = u"tok-3"_qs;
    session.apiBaseUrl = u"https://10.77.0.1:9443"_qs;

    EXPECT_THROW(test::await(store.write(session)), std::exception);

    EXPECT_TRUE(drive.readFile(kSecure).isEmpty());
    EXPECT_TRUE(drive.readFile(kPlain).isEmpty());
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"tok-3"_qs), u"https://10.77.0.1:9443"_qs);
}

TEST(Session, JsonFormKeepsItsKeyOrder) {
    Session session;
    session.accessToken = u"t"_qs;
    session.email = u"e"_qs;
    session.apiBaseUrl = u"https://a.example"_qs;
    session.phone = u"+7"_qs;
    EXPECT_EQ(
        session.toJson().dump(),
        R"({"accessToken":"t","email":"e","apiBaseUrl":"https://a.example","emailVerified":false,"emailConfirmationRequired":false,"phone":"+7","phoneVerified":false})");
    EXPECT_EQ(Session::fromJson(session.toJson()), session);
    EXPECT_EQ(session.copyWith(u"https://b.example"_qs).apiBaseUrl, u"https://b.example"_qs);
    EXPECT_EQ(session.copyWith(u"https://b.example"_qs).phone, session.phone);
}

}  // namespace
}  // namespace vantrel
