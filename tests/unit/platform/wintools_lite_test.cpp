// The plain C++ pieces behind the quick stand-ins: machine-derived identifiers, icacls
// grants and the modes they stand for, and how a multi-call program finds its tool.

#include "platform/host/machine_identity.h"
#include "platform/wintools/lite/icacls_grants.h"
#include "platform/wintools/tool_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vantrel {
namespace {

using wintools::lite::Grant;

// Stored protected files are keyed by these identifiers: a change here locks users out.
TEST(MachineIdentity, SidPrefixComesFromTheMachineIdDigest) {
    // These expected prefixes are fixed values, each with three sub-authorities after S-1-5-21;
    // even an empty machine id, and one of non-ASCII bytes, yield a prefix.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"0123456789abcdef0123456789abcdef", "S-1-5-21-1051835715-2571627382-697886054"},
        {"", "S-1-5-21-3820012610-2566659092-2600203464"},
        {"\xd1\x85\xd0\xbe\xd1\x81\xd1\x82", "S-1-5-21-3276583051-2247127769-1514121516"},
    };
    for (const auto &[id, prefix] : cases) EXPECT_EQ(host::machineSidPrefix(id), prefix) << id;
}

// userSid writes uid 0 as relative id 500 and any other uid as uid plus 1000, so 1001 becomes
// 2001. uidOfSid reverses this: 500 and 1000 both give 0, 2001 gives 1001. A relative id of 999 or
// 501, a signed or trailing-garbage number, an empty one, a foreign machine prefix or a well-known
// SID gives -1.
TEST(MachineIdentity, UidsSurviveTheRoundTripAndForeignSidsDoNot) {
    const std::string prefix = host::machineSidPrefix(host::machineId()) + '-';
    EXPECT_EQ(host::userSid(0), prefix + "500");
    EXPECT_EQ(host::userSid(1001), prefix + "2001");
    EXPECT_EQ(host::currentUserSid(), host::userSid(::geteuid()));
    const std::vector<std::pair<std::string, long>> cases{
        {prefix + "500", 0},         {prefix + "1000", 0},  // uid 0 is never written this way, but the number is a user's
        {prefix + "2001", 1001},     {prefix + "999", -1},   {prefix + "501", -1},
        {prefix + "-1001", -1},      {prefix + "1001x", -1}, {prefix, -1},
        {"S-1-5-21-1-2-3-1001", -1}, {"S-1-5-18", -1},       {"", -1},
    };
    for (const auto &[sid, uid] : cases) EXPECT_EQ(host::uidOfSid(sid), uid) << sid;
}

// parseGrant strips one leading '*', so "**S" keeps "*S". After the colon, parenthesised flags are
// skipped, and the trailing bare text or the last group gives the rights. A lone unmatched
// parenthesis at either end is tolerated. Refused: empty SID or rights, no colon, lower-case
// rights, empty parentheses, an unknown flag, text after a closing parenthesis, a doubled opening
// parenthesis and a trailing colon.
TEST(IcaclsGrants, ParseTheWaysTheClientWritesThem) {
    const std::vector<std::pair<std::string, std::optional<Grant>>> cases{
        {"*S-1-5-11:(OI)(CI)(M)", Grant{"S-1-5-11", "M"}},
        {"*S-1-5-11:(CI)(RX,WD,AD)", Grant{"S-1-5-11", "RX,WD,AD"}},
        {"*S-1-3-0:(OI)(CI)(IO)F", Grant{"S-1-3-0", "F"}},
        {"*S-1-5-18:(OI)(CI)F", Grant{"S-1-5-18", "F"}},
        {"*S-1-5-32-544:F", Grant{"S-1-5-32-544", "F"}},
        {"S-1-5-18:(NP)(IO)(RX)", Grant{"S-1-5-18", "RX"}},
        {"S-1-5-18:(R,W)", Grant{"S-1-5-18", "R,W"}},
        {"S-1-5-18:(F", Grant{"S-1-5-18", "F"}},
        {"S-1-5-18:F)", Grant{"S-1-5-18", "F"}},
        {"S-1-5-18:(OI)(CI)", Grant{"S-1-5-18", "CI"}},  // the last flag stands for the rights
        {"S-1-5-18:(OI)", Grant{"S-1-5-18", "OI"}},
        {"**S:F", Grant{"*S", "F"}},
        {"*:F", Grant{"*", "F"}},
        {"S-1-5-18:", std::nullopt},
        {":F", std::nullopt},
        {"S-1-5-18", std::nullopt},
        {"S-1-5-18:m", std::nullopt},
        {"S-1-5-18:()", std::nullopt},
        {"S-1-5-18:(XX)F", std::nullopt},
        {"S-1-5-18:(OI)(F)x", std::nullopt},
        {"S-1-5-18:((F)", std::nullopt},
        {"S-1-5-18:(F):", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto grant = wintools::lite::parseGrant(text);
        // Asserting equal presence first makes the later expected-> dereference valid only when
        // both hold a grant.
        ASSERT_EQ(grant.has_value(), expected.has_value());
        if (grant) {
            EXPECT_EQ(std::pair(grant->sid, grant->rights), std::pair(expected->sid, expected->rights));
        }
    }
}

// The plan is shared only when authenticated users (S-1-5-11) hold modify or full; read-only is
// not. ownerUid is the uid that uidOfSid decodes from a local user grant; a foreign user SID
// leaves -1, and owner rights (S-1-3-4) do not change it. creatorOwned needs add-only rights for
// authenticated users together with a creator owner grant. othersRemoved needs *S-1-5-11 in the
// removal list; removing another group leaves it false.
TEST(IcaclsGrants, PlanFollowsWhoMayWriteAndWhoOwns) {
    const Grant system{"S-1-5-18", "F"}, admins{"S-1-5-32-544", "F"};
    const Grant user{host::userSid(1234), "F"};
    struct Case {
        const char *name;
        std::vector<Grant> grants;
        std::vector<std::string> removed;
        bool shared;
        long ownerUid;
        bool creatorOwned;
        bool othersRemoved;
    };
    const Grant addOnly{"S-1-5-11", "RX,WD,AD"}, creator{"S-1-3-0", "F"}, ownerRights{"S-1-3-4", "F"};
    const Case cases[] = {
        {"modify", {{"S-1-5-11", "M"}, system, admins}, {}, true, -1, false, false},
        {"full", {{"S-1-5-11", "F"}, system}, {}, true, -1, false, false},
        {"read only", {{"S-1-5-11", "RX"}, system, admins}, {}, false, -1, false, false},
        {"one user", {user, system, admins}, {}, false, 1234, false, false},
        {"unknown user", {{"S-1-5-21-1-2-3-1001", "F"}, system}, {}, false, -1, false, false},
        {"system and admins", {system, admins}, {}, false, -1, false, false},
        {"every user adds, the creator owns", {addOnly, creator, system, admins}, {}, false, -1, true, false},
        {"authenticated users removed", {system, admins}, {"*S-1-5-11"}, false, -1, false, true},
        {"another group removed", {system, admins}, {"*S-1-5-32-545"}, false, -1, false, false},
        {"the owner's alone, nothing inherited", {ownerRights, system, admins}, {"*S-1-5-11"}, false, -1, false, true},
        {"one user beside the owner rights", {user, ownerRights, system}, {}, false, 1234, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = wintools::lite::planFor(c.grants, c.removed);
        EXPECT_EQ(plan.shared, c.shared);
        EXPECT_EQ(plan.ownerUid, c.ownerUid);
        EXPECT_EQ(plan.creatorOwned, c.creatorOwned);
        EXPECT_EQ(plan.othersRemoved, c.othersRemoved);
    }
}

// toolNameOf keeps the last path component, lower-cases it and strips one trailing .exe, so
// "icacls.exe.exe" keeps one; a path ending in '/' gives an empty name.
TEST(ToolCall, StartNameThenFirstArgument) {
    const std::vector<std::pair<std::string, std::string>> names{
        {"/opt/vantrel/wintools/whoami", "whoami"},
        {"WHOAMI.EXE", "whoami"},
        {"icacls.exe.exe", "icacls.exe"},
        {"dir/", ""},
        {"attrib", "attrib"},
    };
    for (const auto &[path, name] : names) EXPECT_EQ(wintools::toolNameOf(path), name) << path;

    // findToolCall tries the start name first, with arguments from index 1; otherwise argv[1],
    // with arguments from index 2. The start name wins even when argv[1] is also a tool, and an
    // unknown or missing tool gives no call.
    const auto isTool = [](const std::string &name) { return name == "whoami" || name == "sc"; };
    struct Case {
        std::vector<const char *> argv;
        std::optional<std::pair<std::string, int>> call;
    };
    const Case cases[] = {
        {{"bin/wintools/whoami", "/groups"}, std::pair(std::string("whoami"), 1)},
        {{"bin/vantrel-wintools", "SC.exe", "query"}, std::pair(std::string("sc"), 2)},
        {{"bin/whoami", "sc"}, std::pair(std::string("whoami"), 1)},
        {{"bin/vantrel-wintools", "icacls"}, std::nullopt},
        {{"bin/vantrel-wintools"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv.back());
        std::vector<char *> argv;
        // The copy into non-const pointers matches the main-style argv parameter that findToolCall
        // takes.
        for (const char *argument : c.argv) argv.push_back(const_cast<char *>(argument));
        const auto call = wintools::findToolCall("test", static_cast<int>(argv.size()), argv.data(), isTool);
        ASSERT_EQ(call.has_value(), c.call.has_value());
        if (call) {
            EXPECT_EQ(std::pair(call->name, call->firstArgument), *c.call);
        }
    }
}

}  // namespace
}  // namespace vantrel
