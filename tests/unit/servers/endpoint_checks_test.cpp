// Which configurations the client takes as its own: endpoint rewriting and reading, and the
// acceptance tests, with this build's endpoint table (the development stack's values).

#include "app/servers/endpoint_checks.h"

#include "app/servers/server_catalogue.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// Builds a minimal configuration with the given line between the peer's public key and AllowedIPs.
// Each case compares whole texts, so any change outside the endpoint line also fails. An empty
// argument leaves a blank line where the endpoint would be.
QString withEndpoint(const QString &endpointLine) {
    return u"[Interface]\nPrivateKey = k\n[Peer]\nPublicKey = p\n"_s + endpointLine + u"\nAllowedIPs = 0.0.0.0/0\n"_s;
}

TEST(EndpointChecksTest, LegacyAddressesBecomeTheCurrentOneKeepingTheLine) {
    const std::pair<QString, QString> cases[] = {
        {u"Endpoint = 10.77.1.31:51820"_s, u"Endpoint = 10.77.0.31:51820"_s},
        {u"  endpoint=10.77.0.3:443  \r"_s, u"  endpoint=10.77.0.31:443  \r"_s},
        {u"Endpoint = 10.77.0.31:51820"_s, u"Endpoint = 10.77.0.31:51820"_s},
        {u"Endpoint = 10.77.0.32:51820"_s, u"Endpoint = 10.77.0.32:51820"_s},
        {u"Endpoint = 10.77.1.31"_s, u"Endpoint = 10.77.1.31"_s},
        {u"Endpoint = 10x77.1.31:1"_s, u"Endpoint = 10x77.1.31:1"_s},
        {u"# Endpoint = 10.77.1.31:1"_s, u"# Endpoint = 10.77.1.31:1"_s},
    };
    for (const auto &[line, rewritten] : cases) {
        // Prints the input line with any failure, so the failing row of the loop can be told
        // apart.
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(normalizeProvisionedEndpoint(withEndpoint(line)), withEndpoint(rewritten));
    }
}

// The host is the Endpoint value without its port. Brackets are taken off IPv6, names are
// lower-cased and a missing port is allowed. Empty brackets come back as "[]" unchanged, and a
// text with no Endpoint line gives nullopt.
TEST(EndpointChecksTest, EndpointHosts) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"Endpoint = [2001:db8::1]:51820"_s, u"2001:db8::1"_s},
        {u"Endpoint = Host.Example:443"_s, u"host.example"_s},
        {u"Endpoint = host.example"_s, u"host.example"_s},
        {u"Endpoint = []:1"_s, u"[]"_s},
        {u"PublicKey = q"_s, std::nullopt},
    };
    for (const auto &[line, host] : cases) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(_endpointHostFromConfig(withEndpoint(line)), host);
    }
    // An Endpoint key with only spaces after '=' yields no host, even in a text that has nothing
    // but a [Peer] header.
    EXPECT_EQ(_endpointHostFromConfig(u"[Peer]\nEndpoint =   "_s), std::nullopt);
}

// Each row says whether the text is accepted at all and whether it matches each of four entries.
// The rows with an extra comment line or an S1 line still match the first server by endpoint, yet
// they are not supported. So matching and acceptance are separate checks.
TEST(EndpointChecksTest, OnlyConfigurationsOfThisServiceAreAccepted) {
    // The first three entries of the fallback catalogue are read as the automatic entry and two
    // servers. The test relies on that order and on there being at least three entries.
    const QList<ServerLocation> servers = _fallbackServerCatalogForCurrentChannel();
    const ServerLocation automatic = servers[0], first = servers[1], second = servers[2];
    // Copies the first server under a new id and with no host. In every row this entry gives the
    // same answer as the automatic entry.
    ServerLocation hostless = first;
    hostless.id = u"new-1"_s;
    hostless.host.reset();
    struct Case {
        const char *name;
        QString text;
        bool supported;
        bool first, second, automatic, hostless;
    };
    const Case cases[] = {
        {"first server's address", withEndpoint(u"Endpoint = 10.77.0.31:51820"_s), true, true, false, true, true},
        {"first server's host name", withEndpoint(u"Endpoint = NL-AMS-1.edge.vantrel.test:51820"_s), true, true, false, true, true},
        {"second server", withEndpoint(u"Endpoint = 10.77.0.32:51821"_s), true, false, true, true, true},
        {"unknown host", withEndpoint(u"Endpoint = 198.51.100.7:51820"_s), false, false, false, false, false},
        {"no endpoint", withEndpoint(QString()), false, false, false, false, false},
        {"foreign service", withEndpoint(u"Endpoint = 10.77.0.31:51820\n# engage.cloudflareclient.com"_s), false, true, false, true, true},
        {"obfuscated", withEndpoint(u"Endpoint = 10.77.0.31:51820\n    S1 = 15"_s), false, true, false, true, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_configLooksLikeSupportedLocalServer(row.text, servers), row.supported);
        EXPECT_EQ(_configMatchesServer(first, row.text, servers), row.first);
        EXPECT_EQ(_configMatchesServer(second, row.text, servers), row.second);
        EXPECT_EQ(_configMatchesServer(automatic, row.text, servers), row.automatic);
        EXPECT_EQ(_configMatchesServer(hostless, row.text, servers), row.hostless);
    }
}

}  // namespace
}  // namespace vantrel
