// The pending VPN action and the pending billing order.

#include "app/state/pending_billing_order_store.h"
#include "app/state/pending_vpn_action_store.h"
#include "tests/support/await.h"
#include "tests/support/temp_drive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// The current file lives in the machine-wide state directory; the legacy one lives in ann's
// roaming Corlix directory.
const QString kAction = u"C:\\ProgramData\\Corlix\\state\\pending_vpn_action.txt"_s;
const QString kLegacyAction = u"C:\\Users\\ann\\AppData\\Roaming\\Corlix\\pending_vpn_action.txt"_s;
const QString kOrder = u"C:\\ProgramData\\Corlix\\state\\pending_billing_order.json"_s;

class PendingVpnActionTest : public ::testing::Test {
protected:
    std::optional<QString> read() const { return test::await(store.read()); }

    test::TempDrive drive;
    PendingVpnActionStore store;
};

// The content is trimmed and lower-cased, then must be exactly connect or disconnect. Extra words
// or an empty file give std::nullopt.
TEST_F(PendingVpnActionTest, TheWordIsReadWhateverItsCaseAndBlanks) {
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {"Connect\n", u"connect"_s}, {"  DISCONNECT ", u"disconnect"_s}, {"connect now", std::nullopt}, {"", std::nullopt}};
    for (const auto &[content, expected] : cases) {
        SCOPED_TRACE(content.toStdString());
        drive.writeFile(kAction, content);
        EXPECT_EQ(read(), expected);
    }
}

// The legacy file is read only while no current file exists. A current file with an unknown word
// ("later") gives std::nullopt rather than falling back to the legacy "disconnect".
TEST_F(PendingVpnActionTest, TheLegacyFileCountsOnlyWithoutACurrentOne) {
    drive.writeFile(kLegacyAction, "disconnect");
    EXPECT_EQ(read(), u"disconnect"_s);
    drive.writeFile(kAction, "later");
    EXPECT_EQ(read(), std::nullopt);
}

// Both files must go, since a legacy file left behind would come back as the action on the next
// read.
TEST_F(PendingVpnActionTest, ClearRemovesBothFiles) {
    drive.writeFile(kAction, "connect");
    drive.writeFile(kLegacyAction, "connect");
    test::await(store.clear());
    EXPECT_FALSE(QFile::exists(drive.native(kAction)));
    EXPECT_FALSE(QFile::exists(drive.native(kLegacyAction)));
    EXPECT_EQ(read(), std::nullopt);
}

// Without APPDATA the legacy directory is the relative path Corlix. The working directory is moved
// to a temporary one so that the directory which read() creates lands there.
TEST_F(PendingVpnActionTest, WithoutAppDataTheLegacyDirectoryIsRelativeAndCreated) {
    test::ScopedEnv noAppData("APPDATA", std::nullopt);
    QTemporaryDir workingDirectory;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(workingDirectory.path());

    EXPECT_EQ(read(), std::nullopt);
    EXPECT_TRUE(QDir(workingDirectory.filePath(u"Corlix"_s)).exists());
    QFile legacy(workingDirectory.filePath(u"Corlix/pending_vpn_action.txt"_s));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write("connect");
    legacy.close();
    EXPECT_EQ(read(), u"connect"_s);

    // This restores the working directory so later tests resolve relative paths as before.
    QDir::setCurrent(previous);
}

class PendingBillingOrderTest : public ::testing::Test {
protected:
    std::optional<Json> read() const { return test::await(store.read()); }

    test::TempDrive drive;
    PendingBillingOrderStore store;
};

// An order needs a JSON object whose orderId is present, not null and not a blank string. Blank
// text, an array, malformed JSON, or a missing or blank id all read as none, while a numeric id
// like 42 counts.
TEST_F(PendingBillingOrderTest, OnlyAnObjectWithAnOrderIdIsAnOrder) {
    const QByteArray absent[] = {"", "  ", "[]", R"({"orderId":"  "})", R"({"orderId":null})", R"({"status":"new"})", "{oops"};
    for (const QByteArray &content : absent) {
        SCOPED_TRACE(content.toStdString());
        drive.writeFile(kOrder, content);
        EXPECT_EQ(read(), std::nullopt);
    }
    drive.writeFile(kOrder, R"({"orderId":42})");
    EXPECT_EQ(read(), Json::parse(R"({"orderId":42})"));
}

// The order is stored as compact JSON, keys in their given order and with no line feed. Clear then
// removes the file, so a later read finds no order.
TEST_F(PendingBillingOrderTest, WriteReadAndClear) {
    const Json order = Json::parse(R"({"orderId":"ord-1","status":"pending","amount":199})");
    test::await(store.write(order));
    EXPECT_EQ(drive.readFile(kOrder), QByteArray(R"({"orderId":"ord-1","status":"pending","amount":199})"));
    EXPECT_EQ(read()->dump(), order.dump());
    test::await(store.clear());
    EXPECT_FALSE(QFile::exists(drive.native(kOrder)));
    EXPECT_EQ(read(), std::nullopt);
}

// A directory standing at the file's path makes the write throw instead of returning as if it had
// succeeded.
TEST_F(PendingBillingOrderTest, AFileThatCannotBeWrittenFailsTheWrite) {
    drive.makeDirectory(kOrder);
    EXPECT_THROW(test::await(store.write(Json::parse(R"({"orderId":"x"})"))), std::exception);
}

}  // namespace
}  // namespace vantrel
