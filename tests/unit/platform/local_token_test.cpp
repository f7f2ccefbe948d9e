// The local service token as its clients read it: UTF-8, trimmed, at least 24 characters,
// from a plain file of at most 4 KiB; whatever else an ordinary user plants in its place is
// no token, at once and at no cost.

#include "platform/host/local_token.h"
#include "tests/support/resource_usage.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::host {

using namespace Qt::StringLiterals;
namespace {

const std::string k24 = "abcdefghijklmnopqrstuvwx";
const std::string kCyrillic24 = "абвгдеёжзийклмнопрстуфхц";  // 24 letters, 48 bytes
const std::string kEmoji12 = "😀😀😀😀😀😀😀😀😀😀😀😀";                 // 12 code points, 24 UTF-16 units

TEST(LocalToken, TakenFromTheFileText) {
    struct Case {
        const char *name;
        std::string content;
        std::optional<std::string> token;
    };
    const std::vector<Case> cases{
        {"exactly 24 characters", k24, k24},
        {"23 characters", k24.substr(1), std::nullopt},
        {"ASCII white space around", " \t" + k24 + "\r\n", k24},
        {"white space inside stays", "  abc def ghi jkl mno pqr stu\n", "abc def ghi jkl mno pqr stu"},
        {"23 characters once trimmed", "\n" + k24.substr(1) + "  \n", std::nullopt},
        {"byte-order mark dropped", "\xEF\xBB\xBF" + k24, k24},
        {"no-break and ideographic spaces trimmed", "\xC2\xA0" + k24 + "\xE3\x80\x80", k24},
        {"characters, not bytes: 24 Cyrillic letters", kCyrillic24, kCyrillic24},
        {"23 Cyrillic letters in 46 bytes", kCyrillic24.substr(2), std::nullopt},
        {"astral characters count twice", kEmoji12, kEmoji12},
        {"not UTF-8", "\xFF" + k24, std::nullopt},
        {"overlong form", k24 + "\xC0\xAF", std::nullopt},
        {"surrogate half", k24 + "\xED\xA0\x80", std::nullopt},
        {"cut multibyte character", k24 + "\xD0", std::nullopt},
        {"second byte-order mark kept", "\xEF\xBB\xBF\xEF\xBB\xBF" + k24.substr(1), "\xEF\xBB\xBF" + k24.substr(1)},
        {"above U+10FFFF", k24 + "\xF4\x90\x80\x80", std::nullopt},
        {"stray continuation byte", "\x80" + k24, std::nullopt},
        {"empty", "", std::nullopt},
        {"only white space", " \r\n\t ", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localTokenFromContent(c.content), c.token);
    }
}

// Every character of the Basic Multilingual Plane and one of each further plane, at both ends
// of 22 letters: what QChar::isSpace calls white space (and so QString::trimmed, which the
// service's other clients used to apply) leaves 22 units and no token; anything else stays.
TEST(LocalToken, TrimsExactlyWhatQtTrims) {
    std::vector<char32_t> characters;
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) characters.push_back(c);
    }
    for (char32_t plane = 1; plane <= 0x10; ++plane) characters.push_back(plane << 16 | 0xFFFD);
    const std::string letters22 = k24.substr(0, 22);
    int mismatches = 0;
    for (const char32_t c : characters) {
        const std::string end = QString::fromUcs4(&c, 1).toStdString();
        const std::string content = end + letters22 + end;
        // A leading U+FEFF is the byte-order mark, dropped before trimming: 23 units remain.
        const bool gone = QChar::isSpace(c) || c == 0xFEFF;
        const std::optional<std::string> expected = gone ? std::nullopt : std::optional<std::string>(content);
        if (localTokenFromContent(content) == expected) continue;
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
        if (++mismatches == 10) break;
    }
}

TEST(LocalToken, FitsAHeaderLineOnlyWithoutControlCharacters) {
    EXPECT_TRUE(fitsHeaderLine(k24));
    EXPECT_TRUE(fitsHeaderLine("abc\tdef"));
    EXPECT_TRUE(fitsHeaderLine(kCyrillic24));
    EXPECT_FALSE(fitsHeaderLine(k24 + "\r\nX-Injected: 1"));
    EXPECT_FALSE(fitsHeaderLine(k24 + "\n"));
    EXPECT_FALSE(fitsHeaderLine(std::string("abc\0def", 7)));
    EXPECT_FALSE(fitsHeaderLine(k24 + "\x7F"));
}

// Through real files: what is planted in the token file's place is read as a missing token,
// without waiting on it and without reading more than 4 KiB of it.
TEST(LocalToken, OnlyASmallPlainFileHoldsAToken) {
    QTemporaryDir dir;
    const auto path = [&](const char *name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); };
    std::ofstream(path("plain")) << "\t" << k24 << "\r\n";
    std::ofstream(path("at the limit")) << k24 << std::string(kMaxTokenFileBytes - k24.size(), ' ');
    std::ofstream(path("past the limit")) << k24 << std::string(kMaxTokenFileBytes - k24.size() + 1, ' ');
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", path("link to the zero device").c_str()), 0);
    ASSERT_EQ(::symlink(path("plain").c_str(), path("link to a token").c_str()), 0);
    std::ofstream(path("100 MB")) << k24;
    ASSERT_TRUE(QFile::resize(dir.filePath(u"100 MB"_s), 100 * 1024 * 1024));

    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"missing", std::nullopt},         {"plain", k24},           {"at the limit", k24},
        {"past the limit", std::nullopt},  {"fifo", std::nullopt},   {"link to the zero device", std::nullopt},
        {"link to a token", std::nullopt}, {"100 MB", std::nullopt},
    };
    test::ResidentMemory::resetPeak();
    const qint64 before = test::ResidentMemory::currentKiB();
    for (const auto &[name, token] : cases) {
        SCOPED_TRACE(name);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(readLocalToken(path(name)), token);
        EXPECT_LT(clock.elapsed(), 5000) << "a generous outer limit: nothing is waited for";
    }
    EXPECT_EQ(readLocalToken(dir.path().toStdString()), std::nullopt) << "a directory";
    EXPECT_LT(test::ResidentMemory::peakKiB() - before, 8 * 1024) << "no file is read whole";
}

}  // namespace
}  // namespace vantrel::host
