/*
 * Reads a 64-bit PE image held whole in memory. It resolves header fields by offset and maps
 * relative virtual addresses to file offsets through the section table. The constructor checks the
 * MZ and PE signatures and the PE32+ magic, then records where the optional header and the section
 * table begin. Every later read goes through littleEndian, which throws through malformed on any
 * read past the buffer. Resources are found by walking three directory levels (type, id,
 * language), and the free functions turn the returned bytes of a version resource or icon group
 * into plain structs.
 */
#include "tests/unit/runner/pe_image.h"

#include <QString>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantrel::test {
namespace {

constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kPe32PlusDataDirectories = 112;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceSubdirectory = 0x80000000;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::size_t kIconGroupHeaderSize = 6;
constexpr std::size_t kIconGroupEntrySize = 14;

[[noreturn]] void malformed(const char *what) {
    throw std::runtime_error(std::string("malformed PE image: ") + what);
}

// Builds the value from the highest byte down, so the byte at offset ends up least significant:
// bytes 0x34 0x12 with width 2 give 0x1234. The bounds check subtracts instead of adding, so a
// huge offset cannot wrap the sum past the size.
std::uint32_t littleEndian(std::string_view bytes, std::size_t offset, std::size_t width) {
    if (offset > bytes.size() || bytes.size() - offset < width) malformed("read past the end");
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// Rounds up to the next multiple of 4, so 6 becomes 8 and 8 stays 8; version nodes pad their key,
// value and children to this alignment.
std::size_t alignedTo4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// A UTF-16 text ending at a NUL within data, from offset; the offset after the NUL.
std::string utf16Text(std::string_view data, std::size_t &offset) {
    std::u16string text;
    // Each unit is read through littleEndian, so a text with no NUL before the end of data throws
    // instead of running on. Offset is advanced by reference, leaving the caller just past the
    // NUL.
    for (char16_t unit; (unit = static_cast<char16_t>(littleEndian(data, offset, 2))) != 0; offset += 2) text += unit;
    offset += 2;
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// One node of a version resource: length, value length, type, key, value, children.
struct VersionNode {
    std::string key;
    std::string_view value;  // starts at the value; ends with the node
    std::vector<std::string_view> children;
};

VersionNode versionNode(std::string_view data) {
    // The node's own length bounds everything after it. Data is cut to that length so the value
    // and children never reach into a sibling, and fewer than 6 bytes cannot hold the three header
    // words.
    const std::size_t length = littleEndian(data, 0, 2);
    if (length < 6 || length > data.size()) malformed("version node length");
    data = data.substr(0, length);
    const std::size_t valueLength = littleEndian(data, 2, 2);
    const bool text = littleEndian(data, 4, 2) == 1;
    std::size_t offset = 6;
    VersionNode node;
    node.key = utf16Text(data, offset);
    offset = alignedTo4(offset);
    // The value view runs to the end of the node and so also covers the children. The min keeps
    // substr from throwing when the key's padding ends past the node.
    node.value = data.substr(std::min(offset, data.size()));
    // The value length counts UTF-16 units for text nodes (type 1) and bytes otherwise. For
    // example, a 5-unit text value starting at 44 spans 10 bytes, so the children start at
    // alignedTo4(54) = 56.
    offset = alignedTo4(offset + valueLength * (text ? 2 : 1));
    while (offset < data.size()) {
        const std::size_t childLength = littleEndian(data, offset, 2);
        // A zero-length child would never advance offset, and the loop would not end.
        if (childLength == 0) malformed("empty version node");
        // substr clips a child whose stated length runs past the node, so no child reaches outside
        // its parent.
        node.children.push_back(data.substr(offset, childLength));
        offset = alignedTo4(offset + childLength);
    }
    return node;
}

// A version number of the fixed file information: two double words, most significant first,
// each with its high word first.
void readVersionNumber(std::string_view fixedInfo, std::size_t offset, std::array<std::uint16_t, 4> &number) {
    // Reading the words at 2, 0, 6 and 4 puts the high word of each double word first. Double
    // words 0x00010002 and 0x00030004 therefore read as 1.2.3.4.
    constexpr std::size_t kWordOffsets[] = {2, 0, 6, 4};
    for (std::size_t i = 0; i < 4; ++i) number[i] = static_cast<std::uint16_t>(littleEndian(fixedInfo, offset + kWordOffsets[i], 2));
}

}  // namespace

PeImage::PeImage(std::string bytes) : _bytes(std::move(bytes)) {
    if (_bytes.substr(0, 2) != "MZ") malformed("no MZ signature");
    // The double word at 0x3C of the DOS header gives the offset of the PE signature.
    _peHeader = u32(0x3C);
    if (_bytes.substr(_peHeader, 4) != std::string("PE\0\0", 4)) malformed("no PE signature");
    _sectionCount = u16(_peHeader + 6);
    // The optional header follows the 4-byte signature and the 20-byte file header. Its size, read
    // from the file header, fixes where the section table begins.
    _optionalHeader = _peHeader + 24;
    _sections = _optionalHeader + u16(_peHeader + 20);
    if (u16(_optionalHeader) != kPe32PlusMagic) malformed("not a 64-bit image");
}

PeImage PeImage::fromFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return PeImage(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::uint16_t PeImage::u16(std::size_t offset) const {
    return static_cast<std::uint16_t>(littleEndian(_bytes, offset, 2));
}

std::uint32_t PeImage::u32(std::size_t offset) const {
    return littleEndian(_bytes, offset, 4);
}

std::size_t PeImage::offsetOfRva(std::uint32_t rva) const {
    for (std::uint16_t i = 0; i < _sectionCount; ++i) {
        const std::size_t header = _sections + i * kSectionHeaderSize;
        const std::uint32_t start = u32(header + 12);
        // Taking the larger of virtual size and raw size lets an address within either span map.
        // The result is the section's raw-data pointer plus the distance into the section: start
        // 0x1000, raw pointer 0x400 and rva 0x1010 give 0x410.
        const std::uint32_t size = std::max(u32(header + 8), u32(header + 16));
        if (rva >= start && rva - start < size) return u32(header + 20) + (rva - start);
    }
    malformed("address outside every section");
}

std::uint32_t PeImage::dataDirectoryRva(int index) const {
    // Data directories are 8-byte address/size pairs starting 112 bytes into the PE32+ optional
    // header. Index 1 serves the imports below and index 2 the resources.
    return u32(_optionalHeader + kPe32PlusDataDirectories + 8 * index);
}

std::uint16_t PeImage::subsystem() const {
    return u16(_optionalHeader + 68);
}

std::vector<std::string> PeImage::importedLibraries() const {
    std::vector<std::string> names;
    const std::uint32_t table = dataDirectoryRva(1);
    if (table == 0) return names;
    // Import descriptors are 20 bytes each, and the walk stops at the first one whose name field
    // at offset 12 is zero.
    for (std::size_t descriptor = offsetOfRva(table); u32(descriptor + 12) != 0; descriptor += 20) {
        const std::size_t name = offsetOfRva(u32(descriptor + 12));
        const std::size_t end = _bytes.find('\0', name);
        if (end == std::string::npos) malformed("unterminated import name");
        names.push_back(_bytes.substr(name, end - name));
    }
    return names;
}

std::optional<std::uint32_t> PeImage::resourceEntry(std::uint32_t directory, std::optional<std::uint16_t> id) const {
    const std::size_t root = offsetOfRva(dataDirectoryRva(2));
    const std::size_t entries = root + directory + 16;
    // The entry count adds named and numeric entries. Entries follow the 16-byte directory header
    // at 8 bytes each.
    const std::size_t count = u16(root + directory + 12) + u16(root + directory + 14);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t name = u32(entries + 8 * i);
        // With no id, the first entry is taken whatever its name, which is how the language level
        // picks its first language. Names with the high bit set point to strings and never match a
        // numeric id.
        if (!id || (!(name & kResourceSubdirectory) && name == *id)) return u32(entries + 8 * i + 4);
    }
    return std::nullopt;
}

std::optional<std::string_view> PeImage::resource(std::uint16_t type, std::uint16_t id) const {
    if (dataDirectoryRva(2) == 0) return std::nullopt;
    const auto byType = resourceEntry(0, type);
    // Type and id must each lead to a subdirectory and the language to a data entry; any other
    // shape reads as absent rather than throwing. With the flag cleared, the low bits are the next
    // directory's offset from the resource root.
    if (!byType || !(*byType & kResourceSubdirectory)) return std::nullopt;
    const auto byId = resourceEntry(*byType & ~kResourceSubdirectory, id);
    if (!byId || !(*byId & kResourceSubdirectory)) return std::nullopt;
    const auto language = resourceEntry(*byId & ~kResourceSubdirectory, std::nullopt);
    if (!language || (*language & kResourceSubdirectory)) return std::nullopt;
    const std::size_t entry = offsetOfRva(dataDirectoryRva(2)) + *language;
    // A data entry holds an RVA and a size, and its RVA maps through the sections like any other
    // address.
    const std::size_t data = offsetOfRva(u32(entry));
    const std::uint32_t size = u32(entry + 4);
    if (data > _bytes.size() || _bytes.size() - data < size) malformed("resource data past the end");
    return std::string_view(_bytes).substr(data, size);
}

VersionResource parseVersionResource(std::string_view data) {
    const VersionNode root = versionNode(data);
    // The root must be keyed VS_VERSION_INFO, and its value must begin with the fixed-info
    // signature. The file and product versions sit 8 and 16 bytes into that value.
    if (root.key != "VS_VERSION_INFO" || littleEndian(root.value, 0, 4) != kFixedFileInfoSignature) malformed("version root");
    VersionResource version;
    readVersionNumber(root.value, 8, version.fileVersion);
    readVersionNumber(root.value, 16, version.productVersion);
    // Children keyed other than StringFileInfo are skipped. Each table below it holds one node per
    // string, so a name found in several tables keeps the value read last.
    for (std::string_view child : root.children) {
        const VersionNode info = versionNode(child);
        if (info.key != "StringFileInfo") continue;
        for (std::string_view table : info.children) {
            for (std::string_view entry : versionNode(table).children) {
                const VersionNode string = versionNode(entry);
                std::size_t offset = 0;
                // An empty value gives an empty string. Otherwise the value is read up to its NUL,
                // and a value with no NUL before the node's end throws.
                version.strings[string.key] = string.value.empty() ? std::string() : utf16Text(string.value, offset);
            }
        }
    }
    return version;
}

std::vector<IconGroupEntry> parseIconGroup(std::string_view data) {
    // A group is a 6-byte header with the count at offset 4, followed by 14-byte entries. The size
    // must match exactly, so 2 entries need 34 bytes. Each entry's byte count is at 8 and its icon
    // id at 12.
    const std::size_t count = littleEndian(data, 4, 2);
    if (data.size() != kIconGroupHeaderSize + count * kIconGroupEntrySize) malformed("icon group size");
    std::vector<IconGroupEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kIconGroupHeaderSize + i * kIconGroupEntrySize;
        entries.push_back({static_cast<std::uint16_t>(littleEndian(data, entry + 12, 2)), littleEndian(data, entry + 8, 4)});
    }
    return entries;
}

}  // namespace vantrel::test
