#pragma once
// UTF-16 (the Windows interfaces) to UTF-8 (the protocol and the log) and back, and a
// security identifier as text.

#include <string>

namespace vantrel::service {

std::string utf8FromWide(const std::wstring &text);
std::wstring wideFromUtf8(const std::string &text);

// "S-1-5-21-..." for a SID (a PSID); empty when it cannot be written.
std::string sidText(void *sid);

}  // namespace vantrel::service
