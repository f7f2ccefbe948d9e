#pragma once
// UTF-16 (the Windows interfaces) to UTF-8 (the protocol and the log) and back.

#include <string>

namespace vantrel::service {

std::string utf8FromWide(const std::wstring &text);
std::wstring wideFromUtf8(const std::string &text);

}  // namespace vantrel::service
