/*
 * Extracts the service token from token-file bytes. After a UTF-8 byte-order mark is dropped, the
 * whole text must decode as strict UTF-8 into code points that remember their byte offsets. White
 * space is then trimmed by code point at both ends, and the remainder must reach
 * kMinimumLocalTokenLength counted in UTF-16 units. The token is cut from the original bytes by
 * those offsets, so its encoding is never rewritten. readLocalToken feeds this from readPlainFile
 * with the size cap.
 */
#include "platform/host/local_token.h"

#include "platform/host/plain_files.h"

#include <algorithm>
#include <vector>

namespace vantrel::host {
namespace {

struct CodePoint {
    char32_t value;
    std::size_t begin;  // byte offsets in the text
    std::size_t end;
};

// Lead byte ranges of strict UTF-8: the first continuation byte's range excludes overlong
// forms, surrogates and code points past U+10FFFF.
struct LeadRange {
    unsigned char first, last;
    int length;
    unsigned char secondMin, secondMax;
};
constexpr LeadRange kLeadRanges[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const LeadRange *leadRangeOf(unsigned char byte) {
    for (const LeadRange &range : kLeadRanges) {
        if (byte >= range.first && byte <= range.last) return &range;
    }
    return nullptr;
}

// One code point starting at `at`, or none when the bytes there are not strict UTF-8.
std::optional<CodePoint> decodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return CodePoint{lead, at, at + 1};
    const LeadRange *range = leadRangeOf(lead);
    if (!range || at + range->length > text.size()) return std::nullopt;
    // The lead byte keeps 7 - length payload bits: for a 2-byte lead, 0xFF >> 3 = 0x1F keeps five
    // bits.
    char32_t value = lead & (0xFF >> (range->length + 1));
    for (int i = 1; i < range->length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        // Only the second byte has the narrower range from the table; later bytes may be any
        // continuation byte from 0x80 to 0xBF.
        const bool inRange = i == 1 ? (byte >= range->secondMin && byte <= range->secondMax) : (byte >= 0x80 && byte <= 0xBF);
        if (!inRange) return std::nullopt;
        value = (value << 6) | (byte & 0x3F);
    }
    return CodePoint{value, at, at + range->length};
}

std::optional<std::vector<CodePoint>> decodeStrictUtf8(std::string_view text) {
    std::vector<CodePoint> points;
    for (std::size_t at = 0; at < text.size();) {
        const auto point = decodeAt(text, at);
        // One bad sequence anywhere rejects the whole text rather than being skipped.
        if (!point) return std::nullopt;
        points.push_back(*point);
        at = point->end;
    }
    return points;
}

// White space as Qt and .NET trim it: the ASCII controls 9 to 13, NEL and every space,
// line and paragraph separator of Unicode.
bool isWhiteSpace(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t utf16Length(const CodePoint *first, const CodePoint *last) {
    std::size_t length = 0;
    // Code points above U+FFFF count twice, as surrogate pairs do in UTF-16.
    for (const CodePoint *point = first; point != last; ++point) length += point->value > 0xFFFF ? 2 : 1;
    return length;
}

}  // namespace

std::optional<std::string> localTokenFromContent(std::string_view content) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark) content.remove_prefix(kByteOrderMark.size());
    const auto points = decodeStrictUtf8(content);
    if (!points) return std::nullopt;
    const CodePoint *first = points->data();
    const CodePoint *last = first + points->size();
    while (first != last && isWhiteSpace(first->value)) ++first;
    while (last != first && isWhiteSpace((last - 1)->value)) --last;
    // Also rejects empty or all-white-space text, whose length is 0, before first and last - 1 are
    // dereferenced below.
    if (utf16Length(first, last) < kMinimumLocalTokenLength) return std::nullopt;
    // The bytes run from the start of the first kept code point to the end of the last one.
    return std::string(content.substr(first->begin, (last - 1)->end - first->begin));
}

bool fitsHeaderLine(std::string_view token) {
    return std::none_of(token.begin(), token.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab is allowed; every other C0 control and DEL is rejected, while bytes 0x80 and above
        // pass.
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

std::optional<std::string> readLocalToken(const std::filesystem::path &path) {
    const std::optional<std::string> content = readPlainFile(path, kMaxTokenFileBytes);
    if (!content) return std::nullopt;
    return localTokenFromContent(*content);
}

}  // namespace vantrel::host
