#include "tests/support/ordinary_user.h"

#include "tests/support/network_namespace.h"

#include <QDir>

#include <stdexcept>

namespace vantrel::test {

using namespace Qt::StringLiterals;

namespace {

// The uid the helper runs commands as: the ordinary user under root, else the caller.
uid_t ordinaryUid() {
    // The script path comes from a build-time macro pasted between two empty literals to form one
    // literal; its --uid output must be a single unsigned number.
    const CommandOutput uid = runCommand({u"bash"_s, u"" VANTREL_ORDINARY_USER_SCRIPT ""_s, u"--uid"_s});
    bool ok = false;
    const uint value = uid.standardOutput.trimmed().toUInt(&ok);
    if (!uid.ok() || !ok) throw std::runtime_error(("as_ordinary_user.sh --uid: " + uid.text()).toStdString());
    return static_cast<uid_t>(value);
}

void mustSucceed(const QStringList &command, int timeoutMs = 30000) {
    const CommandOutput output = runCommand(command, {}, timeoutMs);
    if (!output.ok()) throw std::runtime_error((command.join(u' ') + u": "_s + output.text()).toStdString());
}

}  // namespace

// QTemporaryDir replaces the XXXXXX with a unique suffix.
OrdinaryUser::OrdinaryUser() : _directory(QDir::tempPath() + u"/vantrel-ordinary-user.XXXXXX"_s) {
    if (!_directory.isValid()) throw std::runtime_error("cannot make a directory for the installed copy");
    // QTemporaryDir makes it 0700; the installed programs must be reachable by everyone.
    mustSucceed({u"chmod"_s, u"755"_s, _directory.path()});
    // Installing can take long, hence its two-minute limit.
    mustSucceed({u"cmake"_s, u"--install"_s, u"" VANTREL_BUILD_DIR ""_s, u"--prefix"_s, _directory.filePath(u"install"_s)}, 120000);
    mustSucceed({u"mkdir"_s, home()});
    // home is made first, then given to the ordinary user's uid, so the commands run with a home
    // that user owns.
    mustSucceed({u"chown"_s, QString::number(ordinaryUid()), home()});
}

QString OrdinaryUser::installed(const QString &relative) const {
    return _directory.filePath(u"install/"_s + relative);
}

QString OrdinaryUser::home() const {
    return _directory.filePath(u"home"_s);
}

QStringList OrdinaryUser::command(const QStringList &command, const QStringList &environment) const {
    // Layout: script, --home and its path, the wintools variable, the caller's pairs, then "--"
    // and the command; e.g. command({"vantrelctl"}) ends with "--", "vantrelctl".
    return QStringList{u"bash"_s, u"" VANTREL_ORDINARY_USER_SCRIPT ""_s, u"--home"_s, home(),
                       u"VANTREL_WINTOOLS_DIR="_s + installed(u"wintools"_s)} +
           environment + QStringList{u"--"_s} + command;
}

}  // namespace vantrel::test
