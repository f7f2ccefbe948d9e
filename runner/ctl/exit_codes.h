#pragma once
// vantrelctl's exit codes: one table for every verb, so a script can tell a wrong command
// line from a failed operation, a missing session, a missing WireGuard or a silent
// VantrelService. Each row also names the code in a JSON error object and says what it
// means in the help.

#include <QString>

#include <cstddef>
#include <iterator>

namespace vantrel::ctl {

using namespace Qt::StringLiterals;

enum class Exit { Done = 0, Failed = 1, Usage = 2, NotSignedIn = 3, WireGuardMissing = 4, ServiceUnreachable = 5 };

struct ExitRow {
    Exit exit;
    const char *jsonCode;  // "code" of the JSON error object
    const char *meaning;   // one line of help
};

inline constexpr ExitRow kExitRows[] = {
    {Exit::Done, "done", "done"},
    {Exit::Failed, "failed", "the operation failed; the reason is on standard error"},
    {Exit::Usage, "usage", "the command line is wrong"},
    {Exit::NotSignedIn, "not_signed_in", "no kept session: sign in first"},
    {Exit::WireGuardMissing, "wireguard_missing", "WireGuard is not installed"},
    {Exit::ServiceUnreachable, "service_unreachable", "VantrelService does not answer"},
};

inline constexpr int exitCode(Exit exit) {
    return static_cast<int>(exit);
}

// Each row stands at the index of its code.
constexpr bool exitRowsInCodeOrder() {
    for (std::size_t at = 0; at < std::size(kExitRows); ++at) {
        if (exitCode(kExitRows[at].exit) != static_cast<int>(at)) return false;
    }
    return true;
}
static_assert(exitRowsInCodeOrder());

inline const ExitRow &exitRow(Exit exit) {
    return kExitRows[exitCode(exit)];
}

// The messages of the codes that always mean the same thing. The VPN screen's own words
// where it has them; a script's user reads English for the rest.
inline const QString kNotSignedInMessage = u"not signed in: run vantrelctl signin or code-request first"_s;
inline const QString kWireGuardMissingMessage = u"Установи системный компонент перед первым подключением"_s;

}  // namespace vantrel::ctl
