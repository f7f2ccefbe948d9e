/*
 * Shared text helpers of the lite tools: writes go straight to stdout or stderr and are flushed at
 * once, and case mapping works byte by byte.
 */
#include "platform/wintools/lite/lite_tool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vantrel::wintools::lite {
namespace {

void write(std::FILE *stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

template <int (*change)(int)>
std::string mapped(std::string text) {
    // Each byte passes through unsigned char so values above 127 stay in the range tolower and
    // toupper accept.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(change(c)); });
    return text;
}

}  // namespace

void writeOut(std::string_view text) {
    write(stdout, text);
}

void writeErr(std::string_view text) {
    write(stderr, text);
}

std::string asciiLower(std::string text) {
    return mapped<std::tolower>(std::move(text));
}

std::string asciiUpper(std::string text) {
    return mapped<std::toupper>(std::move(text));
}

}  // namespace vantrel::wintools::lite
