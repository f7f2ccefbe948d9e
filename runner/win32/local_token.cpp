/*
 * Decodes the token file's bytes as strict UTF-8 into code points with their byte offsets, trims
 * white space by code point, and checks the trimmed length in UTF-16 units. It then returns the
 * original bytes between the first and the last kept code point. Any invalid sequence rejects the
 * whole file; nothing is replaced.
 */
#include "runner/win32/local_token.h"

#include <vector>

namespace vantrel::runner {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct CodePoint {
    char32_t value;
    std::size_t offset;  // in the bytes
    std::size_t length;  // in bytes
};

// Shapes of a multi-byte sequence by its lead byte; the smallest value rules out overlong
// forms.
struct SequenceForm {
    unsigned char firstLead;
    unsigned char lastLead;
    std::size_t length;
    unsigned char leadBits;
    char32_t smallest;
};

// Leads 0xC0 and 0xC1 can only start overlong forms, and leads above 0xF4 would exceed U+10FFFF,
// so they match no form; neither does a stray continuation byte used as a lead.
constexpr SequenceForm kSequenceForms[] = {
    {0xC2, 0xDF, 2, 0x1F, 0x80},
    {0xE0, 0xEF, 3, 0x0F, 0x800},
    {0xF0, 0xF4, 4, 0x07, 0x10000},
};

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// What QChar::isSpace counts as white space.
constexpr CodePointRange kWhiteSpace[] = {
    {0x09, 0x0D},     {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},     {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

bool isWhiteSpace(char32_t value) {
    for (const CodePointRange &range : kWhiteSpace) {
        if (value >= range.first && value <= range.last) return true;
    }
    return false;
}

const SequenceForm *formOf(unsigned char lead) {
    for (const SequenceForm &form : kSequenceForms) {
        if (lead >= form.firstLead && lead <= form.lastLead) return &form;
    }
    return nullptr;
}

// Example: E2 82 AC gives lead bits 0x2, then (0x2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC,
// with length 3.
std::optional<CodePoint> decodeAt(std::string_view text, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) return CodePoint{lead, offset, 1};
    const SequenceForm *form = formOf(lead);
    // A sequence that would run past the end fails here, before any continuation byte is read.
    if (!form || text.size() - offset < form->length) return std::nullopt;
    char32_t value = lead & form->leadBits;
    for (std::size_t i = 1; i < form->length; ++i) {
        const auto next = static_cast<unsigned char>(text[offset + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // Catches what the lead ranges let through, such as E0 80 80 (overlong) or F4 90 80 80 (above
    // U+10FFFF).
    if (value < form->smallest || surrogate || value > 0x10FFFF) return std::nullopt;
    return CodePoint{value, offset, form->length};
}

std::optional<std::vector<CodePoint>> decodeStrictly(std::string_view text) {
    std::vector<CodePoint> codePoints;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::optional<CodePoint> next = decodeAt(text, offset);
        if (!next) return std::nullopt;
        codePoints.push_back(*next);
        offset += next->length;
    }
    return codePoints;
}

}  // namespace

std::optional<std::string> localTokenFromFileBytes(std::string_view bytes) {
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    const auto codePoints = decodeStrictly(bytes);
    if (!codePoints) return std::nullopt;

    // Trimming works on code points, so U+00A0 (C2 A0) is removed as a whole and never split.
    std::size_t first = 0;
    std::size_t end = codePoints->size();
    while (first < end && isWhiteSpace((*codePoints)[first].value)) ++first;
    while (end > first && isWhiteSpace((*codePoints)[end - 1].value)) --end;
    // Empty input, or input that is all white space, gives none.
    if (first == end) return std::nullopt;

    std::size_t utf16Length = 0;
    // Code points above U+FFFF count twice, as surrogate pairs: 23 ASCII characters plus one emoji
    // make 25 units and pass.
    for (std::size_t i = first; i < end; ++i) utf16Length += (*codePoints)[i].value > 0xFFFF ? 2 : 1;
    if (utf16Length < kMinimumLocalTokenLength) return std::nullopt;

    const std::size_t from = (*codePoints)[first].offset;
    const std::size_t to = (*codePoints)[end - 1].offset + (*codePoints)[end - 1].length;
    // The bytes are returned as found, not re-encoded, so the token stays byte for byte what the
    // file holds.
    return std::string(bytes.substr(from, to - from));
}

}  // namespace vantrel::runner
