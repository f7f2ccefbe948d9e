/*
 * Applies the leak-protection rule by scanning a WireGuard configuration line by line. It counts
 * [Peer] sections and checks whether any AllowedIPs range inside a peer covers a whole address
 * space. The file variant reads the configuration first and gives false when the file is absent or
 * cannot be read.
 */
#include "app/backend/leak_protection_rule.h"

#include "app/foundation/ip_literal.h"
#include "platform/windows_files.h"

#include <QStringList>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

bool wholeAddressSpace(const QString &range) {
    const std::optional<QString> address = vantrelIpLiteral(range.section(u'/', 0, 0).trimmed());
    return range.section(u'/', 1).trimmed() == u"0"_s && (address == u"0.0.0.0"_s || address == u"::"_s);
}

}  // namespace

bool vantrelConfigBlocksUntunnelled(const QString &configText) {
    int peers = 0;
    bool inPeer = false;
    bool claimsEverything = false;
    for (const QString &raw : configText.split(u'\n')) {
        // Text after # is dropped before trimming, so a commented-out AllowedIPs line or section
        // header is ignored.
        const QString line = raw.section(u'#', 0, 0).trimmed();
        if (line.startsWith(u'[')) {
            // Any other section header ends the peer, so AllowedIPs under [Interface] never count.
            inPeer = line.compare(u"[peer]"_s, Qt::CaseInsensitive) == 0;
            if (inPeer) ++peers;
            continue;
        }
        if (!inPeer || line.section(u'=', 0, 0).trimmed().compare(u"AllowedIPs"_s, Qt::CaseInsensitive) != 0) continue;
        for (const QString &range : line.section(u'=', 1).split(u',')) claimsEverything = claimsEverything || wholeAddressSpace(range);
    }
    return peers == 1 && claimsEverything;
}

bool vantrelConfigFileBlocksUntunnelled(const QString &configPath) {
    const auto bytes = windowsFileExists(configPath) ? readWindowsFile(configPath) : std::nullopt;
    return bytes && vantrelConfigBlocksUntunnelled(QString::fromUtf8(*bytes));
}

}  // namespace vantrel
