// The tray's token reading (plain C++, from corlix.exe) against the app's own reading of the
// same token file: both must send the same token, or none, for every file.

#include "runner/win32/local_token.h"
#include "app/backend/vantrel_system_service_client.h"
#include "service/protocol/local_protocol.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace vantrel {

struct VantrelSystemServiceClientProbe {
    static std::optional<QString> readLocalToken() { return _VantrelSystemServiceClient::_readLocalToken(); }
};

namespace test {
namespace {

const QString kTokenPath = QString::fromLatin1(service::kServiceTokenPath);

class LocalTokenTest : public ::testing::Test {
protected:
    // The token the app reads from a file of these bytes, in UTF-8.
    std::optional<std::string> appToken(const QByteArray &bytes) {
        drive.writeFile(kTokenPath, bytes);
        const std::optional<QString> token = VantrelSystemServiceClientProbe::readLocalToken();
        return token ? std::optional<std::string>(token->toUtf8().toStdString()) : std::nullopt;
    }

    static std::optional<std::string> trayToken(const QByteArray &bytes) {
        return runner::localTokenFromFileBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }

    TempDrive drive;
};

const QByteArray k23 = "abcdefghijklmnopqrstuvw";
const QByteArray k24 = k23 + "x";

struct TokenCase {
    const char *name;
    QByteArray bytes;
    std::optional<std::string> expected;
};

TEST_F(LocalTokenTest, TrayAndAppReadTheSameToken) {
    // 24 bytes but 12 UTF-16 units; and 48 bytes, 24 units.
    const QByteArray cyrillic12 = QString(12, QChar(0x0416)).toUtf8();
    const QByteArray emoji12 = QString::fromUcs4(std::u32string(12, U'\U0001F600').data(), 12).toUtf8();
    const TokenCase cases[] = {
        {"24 characters", k24, k24.toStdString()},
        {"23 characters", k23, std::nullopt},
        {"empty file", "", std::nullopt},
        {"white space only", " \t\r\n ", std::nullopt},
        {"trimmed around", " \t" + k24 + "\r\n", k24.toStdString()},
        {"inner white space kept", "abcdefghijkl mnopqrstuvwx", "abcdefghijkl mnopqrstuvwx"},
        {"trimmed to 23", "  " + k23 + "\n", std::nullopt},
        {"byte-order mark dropped", "\xEF\xBB\xBF" + k24, k24.toStdString()},
        {"byte-order mark does not count", "\xEF\xBB\xBF" + k23, std::nullopt},
        {"second byte-order mark kept", "\xEF\xBB\xBF\xEF\xBB\xBF" + k23, "\xEF\xBB\xBF" + k23.toStdString()},
        {"no-break spaces trimmed", "\xC2\xA0" + k23 + "\xE3\x80\x80", std::nullopt},
        {"12 Cyrillic letters are 12 characters", cyrillic12, std::nullopt},
        {"24 Cyrillic letters", cyrillic12 + cyrillic12, (cyrillic12 + cyrillic12).toStdString()},
        {"12 emoji are 24 UTF-16 units", emoji12, emoji12.toStdString()},
        {"invalid byte", k24 + "\xFF", std::nullopt},
        {"overlong slash", k24 + "\xC0\xAF", std::nullopt},
        {"overlong é in three bytes", k24 + "\xE0\x83\xA9", std::nullopt},
        {"encoded surrogate", k24 + "\xED\xA0\x80", std::nullopt},
        {"above U+10FFFF", k24 + "\xF4\x90\x80\x80", std::nullopt},
        {"cut-off sequence at the end", k24 + "\xE2\x82", std::nullopt},
        {"stray continuation byte", "\x80" + k24, std::nullopt},
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appToken(c.bytes), c.expected);
        EXPECT_EQ(trayToken(c.bytes), c.expected);
    }
}

// Every character of the Basic Multilingual Plane and one of each further plane, at both ends
// of 22 letters: what QChar::isSpace calls white space (and so QString::trimmed, the app's
// trimming) leaves 22 units and no token; anything else stays and makes the token.
TEST(LocalTokenWhiteSpaceTest, TrimsExactlyWhatTheAppTrims) {
    std::vector<char32_t> characters;
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) characters.push_back(c);
    }
    for (char32_t plane = 1; plane <= 0x10; ++plane) characters.push_back(plane << 16 | 0xFFFD);
    const std::string letters22 = k23.left(22).toStdString();
    int mismatches = 0;
    for (const char32_t c : characters) {
        const std::string end = QString::fromUcs4(&c, 1).toStdString();
        const std::string bytes = end + letters22 + end;
        // A leading U+FEFF is the byte-order mark, dropped before trimming: 23 units remain.
        const bool gone = QChar::isSpace(c) || c == 0xFEFF;
        const std::optional<std::string> expected = gone ? std::nullopt : std::optional<std::string>(bytes);
        if (runner::localTokenFromFileBytes(bytes) == expected) continue;
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
        if (++mismatches == 10) break;
    }
}

}  // namespace
}  // namespace test
}  // namespace vantrel
