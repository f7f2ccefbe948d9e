#pragma once
// Just enough of a PE reader to check what a Windows program carries: its subsystem, the
// DLLs it imports, its resources by type and numeric identifier, and the version resource
// in readable form. Malformed or truncated input throws std::runtime_error.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test {

class PeImage {
public:
    explicit PeImage(std::string bytes);
    static PeImage fromFile(const std::string &path);

    std::uint16_t subsystem() const;
    std::vector<std::string> importedLibraries() const;
    // Data of the first language of resource (type, id); none when absent.
    std::optional<std::string_view> resource(std::uint16_t type, std::uint16_t id) const;

private:
    std::uint16_t u16(std::size_t offset) const;
    std::uint32_t u32(std::size_t offset) const;
    std::size_t offsetOfRva(std::uint32_t rva) const;
    std::uint32_t dataDirectoryRva(int index) const;
    // The directory entry of id inside the resource directory at offset (relative to the
    // resource root); none when absent.
    std::optional<std::uint32_t> resourceEntry(std::uint32_t directory, std::optional<std::uint16_t> id) const;

    std::string _bytes;
    std::size_t _peHeader = 0;
    std::size_t _optionalHeader = 0;
    std::size_t _sections = 0;
    std::uint16_t _sectionCount = 0;
};

struct VersionResource {
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    // Every string of every string table, by name.
    std::map<std::string, std::string> strings;
};

VersionResource parseVersionResource(std::string_view data);

// One image of an icon group: the identifier of its icon resource and that resource's size.
struct IconGroupEntry {
    std::uint16_t iconId;
    std::uint32_t bytes;
};

std::vector<IconGroupEntry> parseIconGroup(std::string_view data);

}  // namespace vantrel::test
