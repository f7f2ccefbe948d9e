#pragma once
// vantrel-wintools-lite: the stand-ins the app's start-up runs, one after another, before its
// first screen (whoami, icacls, attrib). They live in a program without Qt because loading Qt
// costs each start several times the tool's own work. Like the tools of vantrel-wintools,
// each receives the arguments after the tool name and returns the Windows exit code.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::wintools::lite {

using Arguments = std::vector<std::string>;

int whoamiMain(const Arguments &arguments);
int icaclsMain(const Arguments &arguments);
int attribMain(const Arguments &arguments);

// Text written as the Windows tool writes it (CR LF line ends are the caller's business).
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// Only ASCII letters change: every option and tool name the stand-ins compare is ASCII.
std::string asciiLower(std::string text);
std::string asciiUpper(std::string text);

}  // namespace vantrel::wintools::lite
