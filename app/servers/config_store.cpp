#include "app/servers/config_store.h"

#include "app/foundation/client_log.h"
#include "app/state/foreign_file_removal.h"
#include "app/state/windows_local_security.h"
#include "platform/product_constants.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

#include <QFile>
#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;

const QString ConfigStore::managedConfigPath = QString::fromLatin1(product::kManagedConfigPath);
const QString ConfigStore::baseConfigPath = QString::fromLatin1(product::kBaseConfigPath);
const QString ConfigStore::serverCacheDirectory = QString::fromLatin1(product::kServerCacheDirectory);

namespace {

const QString kAutoServerKey = u"auto"_s;

// One configuration file and the kind its retry lines name it by.
struct ConfigFile {
    QString path;
    QString kind;
};

ConfigFile managedFile() {
    return ConfigFile{ConfigStore::managedConfigPath, u"managed"_s};
}

ConfigFile baseFile(const QString &kind = u"base"_s) {
    return ConfigFile{ConfigStore::baseConfigPath, kind};
}

ConfigFile serverFile(const QString &key) {
    return ConfigFile{ConfigStore::serverBaseConfigPath(key), u"server-base server="_s + key};
}

[[noreturn]] void refuse(const QString &what, const QString &path, const QFile &file) {
    throw ConfigFileSystemError(u"cannot %1 %2: %3"_s.arg(what, path, file.errorString()).toStdString());
}

QString readText(const QString &path) {
    QFile file(nativePath(path));
    if (!file.open(QIODevice::ReadOnly)) refuse(u"read"_s, path, file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) refuse(u"read"_s, path, file);
    return QString::fromUtf8(bytes);
}

// Replaced in one step: a kill in the middle leaves the previous configuration, never an
// empty one that the tunnel service would be started with.
void writeText(const QString &path, const QString &text) {
    QString why;
    if (!writeWindowsFile(path, text.toUtf8(), &why)) {
        throw ConfigFileSystemError(u"cannot write %1: %2"_s.arg(path, why).toStdString());
    }
}

void removeFile(const QString &path) {
    QFile file(nativePath(path));
    if (!file.remove()) refuse(u"delete"_s, path, file);
}

// True when the file system refused `access`; other errors pass through.
template <typename Access>
bool refusedByFileSystem(Access &&access) {
    try {
        access();
        return false;
    } catch (const ConfigFileSystemError &) {
        return true;
    }
}

// The directory and, when it exists, the file get the shared-config grants.
QCoro::Task<> prepareAccess(QString path) {
    co_await WindowsLocalSecurity::prepareSharedConfigDirectory(windowsParent(path));
    if (windowsFileExists(path)) co_await WindowsLocalSecurity::prepareSharedConfigFile(path);
}

// What happens between a refused access and its one retry: the log line (when the step
// has one), the ACL repair and a fresh preparation.
QCoro::Task<> repairBeforeRetry(QString path, std::optional<QString> retryLine) {
    if (retryLine) co_await appendCorlixClientLog(*retryLine);
    co_await WindowsLocalSecurity::repairCorlixLocalAcls();
    co_await prepareAccess(path);
}

QString retryLine(const QString &action, const QString &path, const QString &kind) {
    return u"config %1 retry path=%2 kind=%3"_s.arg(action, path, kind);
}

// Files of the shared directory belong to their writers: another user's configuration that
// this user may not read or delete counts as none of this user's, and is replaced only
// through the service.
bool isOtherUsers(const QString &path) {
    return windowsFileOwnership(path) == FileOwnership::OtherUser;
}

// Writes the whole text; a second refusal propagates.
QCoro::Task<> writeConfigFile(ConfigFile file, QString text) {
    const QString directory = windowsParent(file.path);
    if (!windowsDirectoryExists(directory)) createWindowsDirectory(directory);
    co_await prepareAccess(file.path);
    if (refusedByFileSystem([&] { writeText(file.path, text); })) {
        co_await repairBeforeRetry(file.path, retryLine(u"write"_s, file.path, file.kind));
        co_await removeForeignFile(file.path);
        writeText(file.path, text);
    }
    co_await prepareAccess(file.path);
}

// The text, or none when the file does not exist (before or after a retry) or is another
// user's.
QCoro::Task<std::optional<QString>> readConfigFile(ConfigFile file) {
    if (!windowsFileExists(file.path)) co_return std::nullopt;
    co_await prepareAccess(file.path);
    std::optional<QString> text;
    if (!refusedByFileSystem([&] { text = readText(file.path); })) co_return text;
    if (isOtherUsers(file.path)) co_return std::nullopt;
    co_await repairBeforeRetry(file.path, retryLine(u"read"_s, file.path, file.kind));
    if (!windowsFileExists(file.path)) co_return std::nullopt;
    co_return readText(file.path);
}

QCoro::Task<> deleteConfigFile(QString path) {
    if (!windowsFileExists(path)) co_return;
    co_await prepareAccess(path);
    if (!refusedByFileSystem([&] { removeFile(path); }) || isOtherUsers(path)) co_return;
    co_await repairBeforeRetry(path, std::nullopt);
    if (windowsFileExists(path)) removeFile(path);
}

QCoro::Task<std::optional<QString>> readBaseOrManaged() {
    auto text = co_await readConfigFile(baseFile());
    if (text) co_return text;
    co_return co_await ConfigStore::_readManagedConfigUnlocked();
}

QCoro::Task<QString> readManagedForSeed() {
    const QString path = ConfigStore::managedConfigPath;
    co_await prepareAccess(path);
    QString text;
    if (refusedByFileSystem([&] { text = readText(path); })) {
        if (isOtherUsers(path)) co_return QString();  // nothing of this user's to seed from
        co_await repairBeforeRetry(path, retryLine(u"read"_s, path, u"managed-seed"_s));
        text = readText(path);
    }
    co_return text;
}

QCoro::Task<> seedBaseFromManaged() {
    if (windowsFileExists(ConfigStore::baseConfigPath) || !windowsFileExists(ConfigStore::managedConfigPath)) co_return;
    const QString text = co_await readManagedForSeed();
    if (text.trimmed().isEmpty()) co_return;
    bool skipped = false;
    try {
        co_await writeConfigFile(baseFile(u"base-seed"_s), text);
    } catch (const ConfigFileSystemError &) {
        skipped = true;
    }
    // Seeding is a convenience: the next provisioning writes the base file anyway.
    if (skipped) co_await appendCorlixClientLog(u"config write skipped path="_s + ConfigStore::baseConfigPath + u" kind=base-seed"_s);
}

QCoro::Task<> deleteManagedThenBase() {
    co_await deleteConfigFile(ConfigStore::managedConfigPath);
    co_await deleteConfigFile(ConfigStore::baseConfigPath);
}

QCoro::Task<bool> managedFileExists() {
    co_return windowsFileExists(ConfigStore::managedConfigPath);
}

QCoro::Task<std::optional<QString>> noText() {
    co_return std::nullopt;
}

QCoro::Task<> nothing() {
    co_return;
}

}  // namespace

AsyncSerialQueue &ConfigStore::_configIoBarrier() {
    static AsyncSerialQueue queue;
    return queue;
}

QString ConfigStore::_safeServerCacheKey(const QString &serverId) {
    static const QRegularExpression outsideAllowed(u"[^a-z0-9_.-]+"_s);
    const QString key = serverId.trimmed().toLower().replace(outsideAllowed, u"_"_s);
    return key.isEmpty() ? kAutoServerKey : key;
}

QString ConfigStore::serverBaseConfigPath(const QString &serverId) {
    return windowsJoin(serverCacheDirectory, _safeServerCacheKey(serverId) + u".base.conf"_s);
}

QCoro::Task<std::optional<QString>> ConfigStore::_readManagedConfigUnlocked() {
    return readConfigFile(managedFile());
}

QCoro::Task<> ConfigStore::writeManagedConfig(QString text) {
    return _runConfigIo<void>([text] { return writeConfigFile(managedFile(), text); });
}

QCoro::Task<std::optional<QString>> ConfigStore::readBaseConfig() {
    return _runConfigIo<std::optional<QString>>(readBaseOrManaged);
}

QCoro::Task<> ConfigStore::writeBaseConfig(QString text) {
    return _runConfigIo<void>([text] { return writeConfigFile(baseFile(), text); });
}

QCoro::Task<std::optional<QString>> ConfigStore::readBaseConfigForServer(QString serverId) {
    const QString key = _safeServerCacheKey(serverId);
    if (key == kAutoServerKey) return noText();
    return _runConfigIo<std::optional<QString>>([key] { return readConfigFile(serverFile(key)); });
}

QCoro::Task<> ConfigStore::writeBaseConfigForServer(QString serverId, QString text) {
    const QString key = _safeServerCacheKey(serverId);
    if (key == kAutoServerKey || text.trimmed().isEmpty()) return nothing();
    return _runConfigIo<void>([key, text] { return writeConfigFile(serverFile(key), text); });
}

QCoro::Task<> ConfigStore::ensureBaseSeededFromManagedIfMissing() {
    return _runConfigIo<void>(seedBaseFromManaged);
}

QCoro::Task<> ConfigStore::deleteManagedConfig() {
    return _runConfigIo<void>(deleteManagedThenBase);
}

QCoro::Task<bool> ConfigStore::hasManagedConfig() {
    return _runConfigIo<bool>(managedFileExists);
}

}  // namespace vantrel
