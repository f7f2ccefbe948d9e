#pragma once
// UTF-16 (the Windows interfaces) to UTF-8 (the protocol, the logs, the engine's texts) and
// back, and a security identifier as text: the one conversion of the Windows programs
// (VantrelService, corlix, the start-with-the-system entry) and their test programs.

#include <string>

namespace vantrel::host {

std::string utf8FromWide(const std::wstring &text);
std::wstring wideFromUtf8(const std::string &text);

// "S-1-5-21-..." for a SID (a PSID); empty for none or when it cannot be written.
std::string sidText(void *sid);

}  // namespace vantrel::host
