// whoami: the current user, its identifier and its groups with the mandatory label, laid
// out as Windows prints them. root counts as an elevated administrator.

#include "platform/host/machine_identity.h"
#include "platform/host/windows_env_defaults.h"
#include "platform/wintools/lite/lite_tool.h"

#include <unistd.h>

namespace vantrel::wintools::lite {
namespace {

// Lower-cased host name, a backslash, then the login name as given, e.g. host "Box" and login
// "ann" give "box\ann".
std::string accountName() {
    return asciiLower(host::hostName()) + '\\' + host::loginName();
}

struct Group {
    std::string name;
    std::string type;
    std::string sid;
    std::string attributes;
};

struct Column {
    std::string_view head;
    std::size_t width;
};
// A single space follows each padded cell, so with the first width of 61 the Type column begins
// after 62 characters.
constexpr Column kColumns[] = {{"Group Name", 61}, {"Type", 16}, {"SID", 12}, {"Attributes", 50}};

// One line of the table: every column but the last padded to its width, no trailing blanks.
std::string row(const std::string (&cells)[4]) {
    std::string line;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) line += ' ';
        line += cells[i];
        // A cell at or over its width is written whole and pushes later columns right; the last
        // column is never padded.
        if (i < 3 && cells[i].size() < kColumns[i].width) line.append(kColumns[i].width - cells[i].size(), ' ');
    }
    // This also removes the padding before an empty last cell, as on the mandatory-label rows.
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\r\n";
}

std::vector<Group> groupsOf(bool elevated) {
    const std::string enabled = "Mandatory group, Enabled by default, Enabled group";
    std::vector<Group> groups{
        {"Everyone", "Well-known group", "S-1-1-0", enabled},
        {"BUILTIN\\Users", "Alias", "S-1-5-32-545", enabled},
        {"NT AUTHORITY\\INTERACTIVE", "Well-known group", "S-1-5-4", enabled},
        {"NT AUTHORITY\\Authenticated Users", "Well-known group", "S-1-5-11", enabled},
        {"NT AUTHORITY\\This Organization", "Well-known group", "S-1-5-15", enabled},
        {"LOCAL", "Well-known group", "S-1-2-0", enabled},
    };
    // Elevation puts Administrators second, right after Everyone, and swaps the Medium label for
    // the High one; the label row always stays last.
    if (elevated) {
        groups.insert(groups.begin() + 1, {"BUILTIN\\Administrators", "Alias", "S-1-5-32-544", enabled + ", Group owner"});
        groups.push_back({"Mandatory Label\\High Mandatory Level", "Label", "S-1-16-12288", {}});
    } else {
        groups.push_back({"Mandatory Label\\Medium Mandatory Level", "Label", "S-1-16-8192", {}});
    }
    return groups;
}

std::string groupsTable(bool elevated) {
    std::string out = "\r\nGROUP INFORMATION\r\n-----------------\r\n\r\n";
    std::string heads[4], rules[4];
    for (std::size_t i = 0; i < 4; ++i) {
        heads[i] = kColumns[i].head;
        // The rule cells fill their columns exactly, so row adds no padding to them, only the
        // single separating space.
        rules[i] = std::string(kColumns[i].width, '=');
    }
    out += row(heads) + row(rules);
    for (const Group &group : groupsOf(elevated)) out += row({group.name, group.type, group.sid, group.attributes});
    return out;
}

std::string quoted(const std::string &text) {
    return '"' + text + '"';
}

}  // namespace

int whoamiMain(const Arguments &arguments) {
    Arguments lowered;
    // Options compare case-insensitively, but only as whole sequences: "/groups" alone, or exactly
    // "/user /fo csv /nh" in that order.
    for (const std::string &argument : arguments) lowered.push_back(asciiLower(argument));
    if (lowered.empty()) {
        writeOut(accountName() + "\r\n");
        return 0;
    }
    if (lowered == Arguments{"/groups"}) {
        // An effective uid of 0 stands for an elevated session.
        writeOut(groupsTable(::geteuid() == 0));
        return 0;
    }
    if (lowered == Arguments{"/user", "/fo", "csv", "/nh"}) {
        writeOut(quoted(accountName()) + ',' + quoted(host::currentUserSid()) + "\r\n");
        return 0;
    }
    // The arguments cannot be empty here, so front() exists; the message quotes the first argument
    // as typed, not its lowered form.
    writeErr("ERROR: Invalid argument/option - '" + arguments.front() + "'.\r\nType \"WHOAMI /?\" for usage.\r\n");
    return 1;
}

}  // namespace vantrel::wintools::lite
