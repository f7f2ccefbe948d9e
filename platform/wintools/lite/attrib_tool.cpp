// attrib: file attributes. R maps to the owner's write bit; H and S have no POSIX meaning
// and are kept in an extended attribute where the file system allows one.

#include "platform/host/drive_map.h"
#include "platform/wintools/lite/lite_tool.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vantrel::wintools::lite {
namespace {

// Uses the same attribute name as the Qt-based attrib, so flags stored by one are read by the
// other.
constexpr char kAttributeName[] = "user.vantrel.dosattrib";

std::string storedFlags(const std::string &native) {
    char buffer[16] = {};
    // At most 15 bytes are read. A missing attribute or a file system without support gives empty
    // flags.
    const ssize_t size = ::getxattr(native.c_str(), kAttributeName, buffer, sizeof(buffer) - 1);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
}

void storeFlags(const std::string &native, const std::string &flags) {
    // An empty flag string removes the attribute rather than storing an empty value.
    if (flags.empty()) {
        ::removexattr(native.c_str(), kAttributeName);
    } else {
        ::setxattr(native.c_str(), kAttributeName, flags.data(), flags.size(), 0);
    }
}

void setReadOnly(const std::string &native, bool readOnly) {
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0) return;
    // Read-only clears all three write bits, and clearing it restores only the owner's write bit.
    // The 07777 mask drops the type bits before chmod.
    const mode_t mode = readOnly ? (info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (info.st_mode | S_IWUSR);
    ::chmod(native.c_str(), mode & 07777);
}

std::string listing(const std::string &path, const std::string &native) {
    const std::string flags = storedFlags(native);
    std::string columns = "A    ";
    columns += flags.find('S') != std::string::npos ? 'S' : ' ';
    columns += flags.find('H') != std::string::npos ? 'H' : ' ';
    // The R column reflects access() with W_OK, which checks the real user ID, not the stored
    // flags.
    columns += ::access(native.c_str(), W_OK) == 0 ? ' ' : 'R';
    return columns + "        " + path + "\r\n";
}

// "+h", "-R": a sign and one character (a UTF-8 sequence of one character counts as one).
bool isChange(const std::string &argument) {
    if (argument.size() < 2 || (argument[0] != '+' && argument[0] != '-')) return false;
    const auto lead = static_cast<unsigned char>(argument[1]);
    // The lead byte gives the sequence length: below 0x80 one byte, 0xE0 and above three,
    // otherwise two. Four-byte leads (0xF0 and up) are refused. So "+h" passes, and "+é" (bytes C3
    // A9, three in all) also passes, to be refused later as an unknown letter.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
    return argument.size() == 1 + length && lead < 0xF0;
}

bool exists(const std::string &native) {
    struct stat info {};
    return ::stat(native.c_str(), &info) == 0;
}

}  // namespace

int attribMain(const Arguments &arguments) {
    std::vector<std::string> changes;
    std::string path;
    for (const std::string &argument : arguments) {
        if (isChange(argument)) {
            changes.push_back(asciiUpper(argument));
        } else if (!argument.starts_with('/')) {
            path = argument;
        }
    }
    const std::string native = host::nativePathOf(path);
    if (path.empty() || !exists(native)) {
        writeOut("File not found - " + path + "\r\n");
        return 1;
    }
    if (changes.empty()) {
        writeOut(listing(path, native));
        return 0;
    }
    std::string flags = storedFlags(native);
    for (const std::string &change : changes) {
        // A multibyte change is compared by its first byte only, so it never matches R, H, S or A
        // and ends in the format error.
        const char letter = change[1];
        const bool add = change[0] == '+';
        if (letter == 'R') {
            setReadOnly(native, add);
        } else if (letter == 'H' || letter == 'S' || letter == 'A') {
            // Erasing before appending keeps at most one copy of each letter.
            std::erase(flags, letter);
            if (add) flags += letter;
        } else {
            writeOut("Parameter format not correct - " + change + "\r\n");
            return 1;
        }
    }
    // Flags are written once, after the loop. An unknown letter returns before this and skips
    // storing, but earlier R changes remain applied.
    storeFlags(native, flags);
    return 0;
}

}  // namespace vantrel::wintools::lite
