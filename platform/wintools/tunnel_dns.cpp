/*
 * Applies a tunnel's DNS and removes it again, choosing the method by mount namespace. With no
 * servers and no search domains, applyTunnelDns does nothing. In a private mount namespace, it
 * writes the resolver file under /var/run/wireguard and bind-mounts it over /etc/resolv.conf,
 * unless that mount is shared; then it only prints a note. In the machine's namespace it uses
 * resolvectl, or else resolvconf, or else prints a note. removeTunnelDns undoes both ways, whether
 * or not they were applied.
 */
#include "platform/wintools/tunnel_dns.h"

#include "platform/wintools/host_command.h"
#include "platform/wintools/host_namespaces.h"
#include "platform/wintools/tool.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

const char kSystemResolvConf[] = "/etc/resolv.conf";

// Beside wireguard-go's socket: the run directory of the tunnel's namespace.
QString resolvConfPath(const QString &interfaceName) {
    return u"/var/run/wireguard/%1.resolv.conf"_s.arg(interfaceName);
}

// Returns nothing on success; otherwise a message with the program, its arguments joined by
// spaces, and the command's text.
std::optional<QString> mustRun(const QString &program, const QStringList &arguments, const QByteArray &input = {}) {
    const HostCommandResult result = runHostCommand(program, arguments, input);
    if (result.ok()) return std::nullopt;
    return u"%1 %2 failed: %3"_s.arg(program, arguments.join(u' '), result.text());
}

// Equal device and inode show that b is what a currently shows, as after a bind mount. Either stat
// failing counts as different.
bool sameFile(const char *a, const QByteArray &b) {
    struct stat first {
    }, second{};
    return ::stat(a, &first) == 0 && ::stat(b.constData(), &second) == 0 && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The mount that holds /etc/resolv.conf propagates to other mount namespaces when it is
// shared; a bind over the file would then reach them, the machine's own among them.
bool resolvConfMountIsShared() {
    // An unreadable mountinfo counts as shared, so no bind is attempted.
    QFile mounts(u"/proc/self/mountinfo"_s);
    if (!mounts.open(QIODevice::ReadOnly)) return true;
    QString holder;
    bool shared = true;
    // In mountinfo, the fifth field (index 4) is the mount point, and tags such as "shared:N"
    // follow the sixth. Lines with fewer than seven fields are skipped.
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 7) continue;
        const QString point = QString::fromUtf8(fields[4]);
        // Example: "/etc" holds the file because "/etc/resolv.conf" starts with "/etc/", while
        // "/et" does not.
        const bool holds = point == u"/"_s || u"/etc/resolv.conf"_s == point || u"/etc/resolv.conf"_s.startsWith(point + u'/');
        // The longest mount point wins; among equal ones the last mounted.
        if (!holds || point.size() < holder.size()) continue;
        holder = point;
        shared = line.contains(" shared:");
    }
    return shared;
}

std::optional<QString> bindResolvConf(const QString &interfaceName, const TunnelConfig &config) {
    // The note is not a failure: the tunnel still comes up, only without DNS.
    if (resolvConfMountIsShared()) {
        writeErr(u"note: DNS not applied: /etc/resolv.conf is on a mount shared with other namespaces\r\n"_s);
        return std::nullopt;
    }
    QFile file(resolvConfPath(interfaceName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(tunnelResolvConf(config).toUtf8()) < 0) {
        return u"cannot write %1: %2"_s.arg(file.fileName(), file.errorString());
    }
    file.close();
    // Mode 0644, so every process of the namespace can read the resolver file.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (::mount(file.fileName().toLocal8Bit().constData(), kSystemResolvConf, nullptr, MS_BIND, nullptr) != 0) {
        return u"cannot show %1 as %2: %3"_s.arg(file.fileName(), QString::fromLatin1(kSystemResolvConf),
                                                 QString::fromLocal8Bit(::strerror(errno)));
    }
    return std::nullopt;
}

std::optional<QString> applyThroughResolverManager(const QString &interfaceName, const TunnelConfig &config) {
    // resolvectl is preferred. "~." routes every lookup to this link, with the search domains
    // after it. If the dns call fails, its error is returned and domain never runs.
    if (!findHostProgram(u"resolvectl"_s).isEmpty()) {
        if (auto failed = mustRun(u"resolvectl"_s, QStringList{u"dns"_s, interfaceName} + config.dnsServers)) return failed;
        return mustRun(u"resolvectl"_s, QStringList{u"domain"_s, interfaceName, u"~."_s} + config.dnsSearch);
    }
    if (!findHostProgram(u"resolvconf"_s).isEmpty()) {
        // The record name "tun." plus the interface is the one removeTunnelDns later deletes with
        // -d.
        return mustRun(u"resolvconf"_s, {u"-a"_s, u"tun."_s + interfaceName, u"-m"_s, u"0"_s, u"-x"_s}, tunnelResolvConf(config).toUtf8());
    }
    writeErr(u"note: DNS %1 not applied: this host has neither resolvectl nor resolvconf\r\n"_s.arg(
        (config.dnsServers + config.dnsSearch).join(u", "_s)));
    return std::nullopt;
}

}  // namespace

QString tunnelResolvConf(const TunnelConfig &config) {
    QString text;
    for (const QString &server : config.dnsServers) text += u"nameserver "_s + server + u'\n';
    if (!config.dnsSearch.isEmpty()) text += u"search "_s + config.dnsSearch.join(u' ') + u'\n';
    return text;
}

std::optional<QString> applyTunnelDns(const QString &interfaceName, const TunnelConfig &config) {
    if (config.dnsServers.isEmpty() && config.dnsSearch.isEmpty()) return std::nullopt;
    if (!inMachineMountNamespace()) return bindResolvConf(interfaceName, config);
    return applyThroughResolverManager(interfaceName, config);
}

void removeTunnelDns(const QString &interfaceName) {
    const QByteArray ours = resolvConfPath(interfaceName).toLocal8Bit();
    if (!inMachineMountNamespace()) {
        // Detaches every stacked bind of our file, stopping once /etc/resolv.conf no longer shows
        // it or umount2 fails.
        while (sameFile(kSystemResolvConf, ours) && ::umount2(kSystemResolvConf, MNT_DETACH) == 0) {}
        QFile::remove(QString::fromLocal8Bit(ours));
    }
    // Runs in either namespace, and its result is not checked, so a record that was never added
    // does no harm.
    if (!findHostProgram(u"resolvconf"_s).isEmpty()) {
        runHostCommand(u"resolvconf"_s, {u"-d"_s, u"tun."_s + interfaceName, u"-f"_s});
    }
}

}  // namespace vantrel::wintools
