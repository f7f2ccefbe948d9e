/*
 * Runs the operator's one-shot commands against the stack's data directory. A static table maps
 * each command name to its usage text and to a function that takes an OperatorCall bundle of
 * arguments, store, context and output stream. runOperatorCommand opens the StateStore, builds a
 * minimal context, runs the entry and prints the reply's raw body or indented JSON. Commands that
 * read or change state do so inside a store transaction, while mailbox, last-code, events and
 * reports read line files directly. A failed reply prints its detail to the error stream and exits
 * with 1.
 */
#include "operator_cli.h"

#include "accounts.h"
#include "billing.h"
#include "reports.h"
#include "server_faults.h"
#include "state_store.h"
#include "updates.h"

#include <fstream>
#include <functional>
#include <map>

namespace vantrel::devstack {
namespace {

// Holds references only, so a call must not outlive the arguments, store and context built in
// runOperatorCommand.
struct OperatorCall {
    const CliArgs &args;
    StateStore &store;
    ServiceContext &context;
    std::ostream &out;
};

using Command = std::function<Reply(OperatorCall &)>;

struct CommandInfo {
    const char *usage;
    Command run;
};

// A missing or unreadable file gives an empty list instead of an error, and blank lines are
// skipped.
std::vector<std::string> fileLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// JSON lines whose field equals the wanted value (every line when no value is wanted).
Reply jsonLines(const std::string &path, const char *field, const std::optional<std::string> &wanted) {
    Json items = Json::array();
    for (const auto &line : fileLines(path)) {
        // Parsing with exceptions off marks a bad line as discarded, so a corrupt line is skipped
        // instead of failing the whole listing.
        const Json item = Json::parse(line, nullptr, false);
        if (item.is_discarded()) continue;
        if (!wanted || textOf(item, field) == *wanted) items.push_back(item);
    }
    return okReply(items);
}

// Runs change with the user named by --email; refuses an unknown address.
Reply withUser(OperatorCall &call, const std::function<Reply(Json &state, const std::string &userId)> &change) {
    // An address that does not normalise gets the same 404 as an unknown one.
    const auto email = normaliseEmail(call.args.required("email"));
    // The lookup and the change run in one transaction, so the user found is the user changed.
    return call.store.transactFor<Reply>([&](Json &state) {
        Json *user = email ? findUserByEmail(state, *email) : nullptr;
        if (!user) return errorReply(404, "no account " + call.args.required("email"));
        return change(state, textOf(*user, "id"));
    });
}

Reply listUsers(OperatorCall &call) {
    return call.store.transactFor<Reply>([&](Json &state) {
        Json users = Json::array();
        // A state without users lists nothing; hasPassword says only whether a hash is stored and
        // never shows the hash.
        if (state.contains("users"))
            for (const auto &[id, user] : state["users"].items())
                users.push_back(Json{{"id", id},
                                     {"email", user["email"]},
                                     {"emailVerified", user["emailVerified"]},
                                     {"hasPassword", !textOf(user, "passwordHash").empty()},
                                     {"phone", user["phone"]},
                                     {"phoneVerified", user["phoneVerified"]},
                                     {"subscription", subscriptionView(user, call.context.now())}});
        return okReply(users);
    });
}

Reply mailbox(OperatorCall &call) {
    const auto to = call.args.value("to");
    Json lines = Json::array();
    for (const auto &line : fileLines(call.context.dataDirectory + "/mailbox.txt"))
        if (!to || line.find(" to=" + *to + " ") != std::string::npos) lines.push_back(line);
    return okReply(lines);
}

Reply lastCode(OperatorCall &call) {
    const std::string to = call.args.required("to");
    const auto lines = fileLines(call.context.dataDirectory + "/mailbox.txt");
    // Scanning from the end returns the newest code sent to the address.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const auto at = it->find(" to=" + to + " code=");
        if (at == std::string::npos) continue;
        // 10 is the length of " to=" (4) plus " code=" (6), so start is the code's first
        // character; for to "a@b", start is at + 13.
        const auto start = at + to.size() + 10;
        // The code runs up to the next space or the end of the line and is returned as the raw
        // body, so the command prints only the code.
        return Reply{200, Json(), it->substr(start, it->find(' ', start) - start), "", std::nullopt, std::nullopt};
    }
    return errorReply(404, "no code sent to " + to);
}

Reply listOrders(OperatorCall &call) {
    const auto email = call.args.value("email");
    return call.store.transactFor<Reply>([&](Json &state) {
        Json orders = Json::array();
        if (state.contains("orders"))
            for (const auto &[id, order] : state["orders"].items()) {
                // An order whose user no longer exists gets an empty email, so it passes the
                // --email filter only when that filter is empty.
                const Json *user = findUser(state, textOf(order, "userId"));
                Json item = order;
                item["email"] = user ? (*user)["email"] : Json("");
                if (!email || item["email"] == *email) orders.push_back(item);
            }
        return okReply(orders);
    });
}

Reply createOrder(OperatorCall &call) {
    return withUser(call, [&](Json &state, const std::string &userId) {
        // The plan defaults to standard when --plan is not given.
        return Billing(state, call.context).createOrder(userId, call.args.valueOr("plan", "standard"));
    });
}

Reply orderStatus(OperatorCall &call) {
    return call.store.transactFor<Reply>([&](Json &state) {
        return Billing(state, call.context).setOrderStatus(call.args.required("order"), call.args.required("status"));
    });
}

Reply subscription(OperatorCall &call) {
    Json changes = Json::object();
    // Only the options given go into changes; --active becomes true only for the exact text true,
    // and any other value sets it to false.
    if (const auto active = call.args.value("active")) changes["active"] = *active == "true";
    if (const auto expires = call.args.value("expires")) changes["expiresAt"] = *expires;
    if (const auto plan = call.args.value("plan")) changes["planCode"] = *plan;
    return withUser(call,
                    [&](Json &state, const std::string &userId) { return Billing(state, call.context).setSubscription(userId, changes); });
}

Reply publish(OperatorCall &call) {
    PublishRequest request;
    request.version = call.args.required("version");
    request.platform = call.args.valueOr("platform", "windows");
    request.channel = call.args.valueOr("channel", "stable");
    request.installerPath = call.args.valueOr("file", "");
    request.required = call.args.flag("required");
    request.changelog = call.args.all("changelog");
    // stoi throws invalid_argument on non-numeric text, which main reports with status 2.
    request.rolloutPercent = std::stoi(call.args.valueOr("rollout", "100"));
    request.announcedSha256 = call.args.value("sha256");
    if (const auto pieces = call.args.value("pieces")) {
        // Pacing is set only when --pieces is given; the pause between pieces defaults to 250 ms.
        request.pacing = BodyPacing{std::stoi(*pieces), std::chrono::milliseconds(std::stoi(call.args.valueOr("pause-ms", "250")))};
    }
    return call.store.transactFor<Reply>([&](Json &state) { return publishUpdate(state, call.context, request); });
}

Reply revoke(OperatorCall &call) {
    return withUser(call, [&](Json &state, const std::string &userId) {
        return okReply(Json{{"revoked", Accounts(state, call.context).revokeTokens(userId)}});
    });
}

Reply setting(OperatorCall &call) {
    // Only these keys and values are accepted, and anything else is refused before the state is
    // opened.
    static const std::map<std::string, std::set<std::string>> allowed{
        {"emailDelivery", {"sent", "queued", "failed"}},
        {"smsDelivery", {"sent", "queued", "failed"}},
        {"emailConfirmationRequired", {"true", "false"}},
    };
    const std::string key = call.args.required("key");
    const std::string value = call.args.required("value");
    const auto it = allowed.find(key);
    if (it == allowed.end() || !it->second.count(value)) return errorReply(400, "unknown setting " + key + "=" + value);
    return call.store.transactFor<Reply>([&](Json &state) {
        // Creates the settings object when it is absent, and returns every setting after the
        // change.
        state["settings"][key] = value;
        return okReply(state["settings"]);
    });
}

Reply listPeers(OperatorCall &call) {
    // value supplies an empty object when there are no peers yet, without adding the key to the
    // state.
    return call.store.transactFor<Reply>([&](Json &state) { return okReply(state.value("peers", Json::object())); });
}

Reply faultServer(OperatorCall &call) {
    // The mode is checked before the transaction, so an unknown mode changes nothing.
    const auto fault = parseServerFault(call.args.required("mode"));
    if (!fault) return errorReply(400, "unknown mode " + call.args.required("mode"));
    return call.store.transactFor<Reply>([&](Json &state) { return okReply(setServerFault(state, call.args.required("server"), *fault)); });
}

const std::map<std::string, CommandInfo> &commands() {
    // Built once on first use; std::map keeps the names sorted, and that is the order
    // printOperatorUsage lists them in.
    static const std::map<std::string, CommandInfo> table{
        {"users", {"users", listUsers}},
        {"mailbox", {"mailbox [--to ADDRESS|PHONE]", mailbox}},
        {"last-code", {"last-code --to ADDRESS|PHONE", lastCode}},
        {"events",
         {"events [--device UID]",
          [](OperatorCall &c) { return jsonLines(routeEventsPath(c.context), "deviceUid", c.args.value("device")); }}},
        {"reports",
         {"reports [--email ADDRESS]",
          [](OperatorCall &c) { return jsonLines(supportReportsPath(c.context), "email", c.args.value("email")); }}},
        {"orders", {"orders [--email ADDRESS]", listOrders}},
        {"order-create", {"order-create --email ADDRESS [--plan standard|trial]", createOrder}},
        {"order-status", {"order-status --order ID --status pending|paid|activated|canceled|expired", orderStatus}},
        {"subscription", {"subscription --email ADDRESS [--active true|false] [--expires TIME] [--plan CODE]", subscription}},
        {"publish-update",
         {"publish-update --version V [--file INSTALLER] [--channel stable|preview] [--platform windows] "
          "[--required] [--changelog TEXT]... [--rollout PERCENT] [--sha256 HEX] [--pieces N [--pause-ms MS]]",
          publish}},
        {"revoke-tokens", {"revoke-tokens --email ADDRESS", revoke}},
        {"set", {"set --key emailDelivery|smsDelivery|emailConfirmationRequired --value VALUE", setting}},
        {"peers", {"peers", listPeers}},
        {"server-fault", {"server-fault --server ID --mode silent|config|probe|none", faultServer}},
        {"server-faults",
         {"server-faults",
          [](OperatorCall &c) { return c.store.transactFor<Reply>([](Json &state) { return okReply(serverFaults(state)); }); }}},
    };
    return table;
}

}  // namespace

bool isOperatorCommand(const std::string &command) {
    return commands().count(command) > 0;
}

void printOperatorUsage(std::ostream &out) {
    out << "operator commands (all take --data DIR):\n";
    for (const auto &[name, info] : commands()) out << "  vantrel-devapi " << info.usage << "\n";
}

int runOperatorCommand(const std::string &command, const CliArgs &args, std::ostream &out, std::ostream &err) {
    // An unknown name prints the usage to the error stream and returns 2, the status main uses for
    // usage errors.
    const auto it = commands().find(command);
    if (it == commands().end()) {
        printOperatorUsage(err);
        return 2;
    }
    StateStore store(args.required("data"));
    ServiceContext context;
    // The context gets only the data directory and the instance name "operator".
    context.dataDirectory = store.dataDirectory();
    context.instance = "operator";
    OperatorCall call{args, store, context, out};
    const Reply reply = it->second.run(call);
    if (!reply.ok()) {
        err << textOf(reply.body, "detail") << "\n";
        return 1;
    }
    // A raw body, such as the one from last-code, is printed as it is; JSON is indented by two
    // spaces.
    out << (reply.rawBody ? *reply.rawBody : reply.body.dump(2)) << "\n";
    return 0;
}

}  // namespace vantrel::devstack
