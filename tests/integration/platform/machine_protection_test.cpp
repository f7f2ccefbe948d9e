// Machine-protected files through the real PowerShell stand-in.

#include "app/state/secure_local_file.h"
#include "app/state/windows_local_security.h"
#include "platform/tool_resolution.h"
#include "tests/support/await.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::await;
using test::TempDrive;

// This Windows-style path is only written and read while a TempDrive is alive in the test.
const QString kSessionPath = u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state\\session.dat"_s;

TEST(MachineProtection, RoundTripsNonAsciiText) {
    const QString plain = u"{\"email\":\"анна@пример.рф\",\"token\":\"ключ ✓\"}"_s;
    const auto sealed = await(WindowsLocalSecurity::protectString(plain));
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(sealed->contains(u"анна"_s));
    // The base64-decoded form is checked as well, so a sealed value that merely re-encodes the
    // plain text would fail.
    EXPECT_FALSE(QByteArray::fromBase64(sealed->toLatin1()).contains("token"));
    EXPECT_EQ(await(WindowsLocalSecurity::unprotectString(*sealed)), plain);
}

TEST(MachineProtection, SecureFileStoresOnlyProtectedText) {
    TempDrive drive;
    const SecureLocalFile file(kSessionPath);
    // The stored bytes are compared with the plain text: no secret and no trailing newline. The
    // read goes back through unprotection.
    await(file.writeString(u"{\"accessToken\":\"secret\"}"_s));
    const QByteArray stored = drive.readFile(kSessionPath);
    EXPECT_FALSE(stored.contains("secret"));
    EXPECT_FALSE(stored.endsWith('\n'));
    EXPECT_EQ(await(file.readString()), u"{\"accessToken\":\"secret\"}"_s);

    await(file.remove());
    // After removal the read gives nullopt rather than an empty string.
    EXPECT_EQ(await(file.readString()), std::nullopt);
    await(file.remove());  // deleting a missing file is fine
}

TEST(MachineProtection, PlainAndGarbageFilesAreReadAsTheyAre) {
    TempDrive drive;
    const SecureLocalFile file(kSessionPath);
    // The first file is plain JSON from before protection, and the second is arbitrary bytes. Both
    // must come back from readString as their UTF-8 decoding instead of failing.
    for (const QByteArray &content : {QByteArray("{\"accessToken\":\"old-plain\"}"), QByteArray("\x01garbage%%")}) {
        drive.writeFile(kSessionPath, content);
        EXPECT_EQ(await(file.readString()), QString::fromUtf8(content));
    }
}

// A directory of tool links in which "powershell" is `script`.
class FakePowerShell {
public:
    // The open is not checked. The owner-execute bit is what lets the script be run as
    // "powershell" from the directory named by VANTREL_WINTOOLS_DIR.
    explicit FakePowerShell(const QByteArray &script) {
        const QString path = _dir.path() + u"/powershell"_s;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString directory() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

TEST(MachineProtection, HangingPowerShellIsKilledAfterFourSeconds) {
    // exec makes sleep replace the shell, so the process the runner kills is the sleeper itself.
    FakePowerShell hanging("exec sleep 60");
    test::ScopedEnv tools("VANTREL_WINTOOLS_DIR", hanging.directory());
    QElapsedTimer timer;
    timer.start();
    try {
        // The runner must give up on its own. The test accepts only the PowerShellError carrying
        // the time-out message.
        await(WindowsLocalSecurity::_runPowerShellWithStdin(u"x"_s, u"y"_s));
        ADD_FAILURE() << "no time-out";
    } catch (const PowerShellError &error) {
        EXPECT_STREQ(error.what(), "PowerShell DPAPI timeout");
    }
    EXPECT_GE(timer.elapsed(), 3500);  // coarse timers may fire a little early
    EXPECT_LT(timer.elapsed(), 15000);
}

TEST(MachineProtection, MalformedOutputIsAnError) {
    // The script prints a few bytes that do not form a valid result, and the runner must throw
    // rather than return them.
    FakePowerShell broken("printf '\\377\\376'");
    test::ScopedEnv tools("VANTREL_WINTOOLS_DIR", broken.directory());
    EXPECT_THROW(await(WindowsLocalSecurity::_runPowerShellWithStdin(u"x"_s, QString())), PowerShellError);
}

TEST(MachineProtection, WithoutPowerShellTheOldFileStays) {
    TempDrive drive;
    drive.writeFile(kSessionPath, "previous");
    QTemporaryDir empty;
    // An empty tool directory means no powershell can be found. Writing must throw SecureFileError
    // and leave the earlier bytes in place.
    test::ScopedEnv tools("VANTREL_WINTOOLS_DIR", empty.path());
    EXPECT_THROW(await(SecureLocalFile(kSessionPath).writeString(u"new"_s)), SecureFileError);
    EXPECT_EQ(drive.readFile(kSessionPath), QByteArray("previous"));
}

}  // namespace
}  // namespace vantrel
