// The start-with-the-system entry as the app writes, reads and removes it on Windows (the
// Run key value), driven from a test.
//   autostart_probe.exe RESULT_FILE write PROGRAM   "written" or "failed"
//   autostart_probe.exe RESULT_FILE read            the command, or "none"
//   autostart_probe.exe RESULT_FILE remove          "removed" or "failed"

#include "platform/host/autostart_entry.h"
#include "platform/host/win32_text.h"

#include <cstdio>
#include <string>

namespace {

using namespace vantrel;

std::string run(int argc, wchar_t **argv) {
    const std::wstring command = argv[2];
    if (command == L"write" && argc == 4) return host::writeAutostartEntry(host::utf8FromWide(argv[3])) ? "written" : "failed";
    if (command == L"read") return host::readAutostartCommand().value_or("none");
    if (command == L"remove") return host::removeAutostartEntry() ? "removed" : "failed";
    return "usage";
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 3) return 2;
    const std::string outcome = run(argc, argv);
    FILE *result = _wfopen(argv[1], L"wb");
    if (!result) return 2;
    std::fputs((outcome + "\n").c_str(), result);
    std::fclose(result);
    return 0;
}
