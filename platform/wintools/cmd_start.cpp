// cmd's `start "" <target>`: starts the target detached, the way Windows would open it, when
// this host has a way to run it, and says so when it has none (never a silent success).
//
// A target that begins with "#!" runs under the interpreter its first line names (the
// development service's stand-in installer); a Windows program ("MZ") under Wine when Wine
// is installed; anything else, and an address, through xdg-open when there is one. Each
// request is recorded, started or refused, in "vantrel-cmd-start.log" of the temporary
// directory (VANTREL_CMD_START_RECORD names another file), one line per request:
//
//     [2026-12-14T12:00:00Z] start target=<as given> via=<program> pid=<pid>
//     [2026-12-14T12:00:00Z] start target=<as given> refused=<why>

#include "platform/host/drive_map.h"
#include "platform/wintools/tool.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <array>
#include <optional>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;

namespace {

struct Launch {
    QString program;
    QStringList arguments;
};

// The interpreter line of a script: "#!/bin/sh -e" gives {"/bin/sh", "-e"}.
std::optional<Launch> scriptLaunch(const QByteArray &head, const QString &file) {
    if (!head.startsWith("#!")) return std::nullopt;
    QStringList words = QString::fromUtf8(head.mid(2, head.indexOf('\n') - 2)).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty() || !QFileInfo(words.first()).isExecutable()) return std::nullopt;
    const QString interpreter = words.takeFirst();
    return Launch{interpreter, words << file};
}

std::optional<Launch> wineLaunch(const QByteArray &head, const QString &file) {
    if (!head.startsWith("MZ")) return std::nullopt;
    for (const QString &name : {u"wine"_s, u"wine64"_s}) {
        const QString wine = QStandardPaths::findExecutable(name);
        if (!wine.isEmpty()) return Launch{wine, {file}};
    }
    return std::nullopt;
}

std::optional<Launch> desktopLaunch(const QByteArray &, const QString &file) {
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
    if (opener.isEmpty()) return std::nullopt;
    return Launch{opener, {file}};
}

// Tried in order; the first that can start the file does.
constexpr std::array kLaunchers{scriptLaunch, wineLaunch, desktopLaunch};

void record(const QString &target, const QString &outcome) {
    const QString path = qEnvironmentVariableIsEmpty("VANTREL_CMD_START_RECORD") ? QDir::temp().filePath(u"vantrel-cmd-start.log"_s)
                                                                                 : qEnvironmentVariable("VANTREL_CMD_START_RECORD");
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    file.write((u"["_s + stamp + u"] start target="_s + target + u" "_s + outcome + u"\n"_s).toUtf8());
}

int refuse(const QString &target, const QString &why, const QString &message) {
    record(target, u"refused="_s + why);
    writeErr(message + u"\r\n"_s);
    return 1;
}

std::optional<Launch> launchFor(const QString &file) {
    QFile content(file);
    const QByteArray head = content.open(QIODevice::ReadOnly) ? content.read(4096) : QByteArray();
    for (const auto &launcher : kLaunchers)
        if (auto launch = launcher(head, file)) return launch;
    return std::nullopt;
}

}  // namespace

int cmdStart(const QString &target) {
    const QString file = QString::fromStdString(host::nativePathOf(target.toStdString()));
    const bool exists = !target.isEmpty() && QFileInfo::exists(file);
    // An address (https://...) goes to the desktop's opener like any document.
    const std::optional<Launch> launch = exists ? launchFor(file) : target.contains(u"://"_s) ? desktopLaunch({}, target) : std::nullopt;
    if (!exists && !launch) return refuse(target, u"missing"_s, u"The system cannot find the file "_s + target + u"."_s);
    if (!launch) return refuse(target, u"no-program"_s, u"Windows cannot open "_s + target + u": no program on this host starts it."_s);
    QProcess process;
    process.setProgram(launch->program);
    process.setArguments(launch->arguments);
    process.setWorkingDirectory(QFileInfo(file).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) return refuse(target, u"start-failed"_s, u"Windows cannot start "_s + target + u"."_s);
    record(target, u"via="_s + launch->program + u" pid="_s + QString::number(pid));
    return 0;
}

}  // namespace vantrel::wintools
