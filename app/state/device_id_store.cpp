/*
 * Keeps the machine identifier as text in the shared state directory, falling back to legacy
 * directories when reading. storedIdentifier reads and checks the identifier, and retries once
 * after the directory's grants are repaired. writeNew generates an identifier, writes it and then
 * sets the grants. getOrCreate and rotate pass through one process-wide serial queue, so a
 * creation and a rotation never interleave.
 */
#include "app/state/device_id_store.h"

#include "app/foundation/async_serial_queue.h"
#include "app/state/corlix_local_paths.h"
#include "app/state/state_files.h"
#include "app/state/windows_local_security.h"
#include "platform/windows_path.h"

#include <QRandomGenerator>
#include <QSysInfo>

#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const QString kFileName = u"device_id.txt"_s;
// Shorter trimmed text counts as no identifier. "abc" reads as none, while a generated identifier
// has 36 characters.
constexpr qsizetype kMinimumLength = 8;

AsyncSerialQueue &creationQueue() {
    static AsyncSerialQueue queue;
    return queue;
}

std::optional<QString> usable(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.size() < kMinimumLength) return std::nullopt;
    return trimmed;
}

// The legacy directories are searched only when the current file yields no text. The first legacy
// file found is returned even if its text later proves unusable.
QCoro::Task<std::optional<QString>> currentOrLegacyText(QString current) {
    if (const auto text = readStateFile(current)) co_return text;
    const std::optional<QString> legacy = co_await CorlixLocalPaths::firstLegacyFile(kFileName);
    if (legacy) co_return readStateFile(*legacy);
    co_return std::nullopt;
}

// The stored identifier, or none when there is none or its text is no identifier. A file
// the system refuses to read gets one more try, of the current file only, after the
// directory's grants are repaired; when that fails too, FileSystemError is thrown: the file
// is there, its identifier only unknown.
QCoro::Task<std::optional<QString>> storedIdentifier() {
    // Set before the try, so the retry below still has a path when sharedStateDir itself throws.
    QString directory = CorlixLocalPaths::sharedStateDirSync();
    try {
        directory = co_await DeviceIdStore::_sharedDirPath();
        co_return usable(co_await currentOrLegacyText(windowsJoin(directory, kFileName)));
    } catch (const FileSystemError &) {
    } catch (const CorlixLocalPaths::DirectoryError &) {
    } catch (...) {
        // Any other failure ends the read with no identifier and no retry.
        co_return std::nullopt;
    }
    // Reached only after FileSystemError or DirectoryError. This second read tries the current
    // file alone, and a failure here propagates.
    co_await WindowsLocalSecurity::prepareSharedStateDirectory(directory);
    co_return usable(readStateFile(windowsJoin(directory, kFileName)));
}

QCoro::Task<QString> writeNew(QString directory) {
    const QString id = DeviceIdStore::_generate();
    const QString file = windowsJoin(directory, kFileName);
    bool written = false;
    // A plain write is tried first. Only when the system refuses it are the directory grants
    // repaired and the file written through writeOwnStateFile.
    try {
        writeStateFile(file, id.toUtf8());
        written = true;
    } catch (const FileSystemError &) {}
    if (!written) {
        co_await WindowsLocalSecurity::prepareSharedStateDirectory(directory);
        const QByteArray content = id.toUtf8();
        co_await writeOwnStateFile(file, content);
    }
    // The grants are set again whichever write succeeded.
    co_await WindowsLocalSecurity::prepareSharedStateDirectory(directory);
    co_await WindowsLocalSecurity::prepareSharedStateFile(file);
    co_return id;
}

}  // namespace

QString DeviceIdStore::_generate() {
    // Four 32-bit words give 16 bytes, which hex-encode to 32 digits. With the prefix, the result
    // has 36 characters.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return u"dev_"_s + QString::fromLatin1(bytes.toHex());
}

QCoro::Task<QString> DeviceIdStore::_sharedDirPath() {
    co_return co_await CorlixLocalPaths::sharedStateDir();
}

QCoro::Task<std::optional<QString>> DeviceIdStore::read() const {
    try {
        co_return co_await storedIdentifier();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QString> DeviceIdStore::getOrCreate() const {
    // The turn is held for the rest of the call, so an overlapping getOrCreate waits and then
    // finds the identifier this one wrote.
    const auto turn = co_await creationQueue().acquire();
    // Not read(): a file that cannot be read must not be replaced by a new identity.
    const std::optional<QString> stored = co_await storedIdentifier();
    if (stored) co_return *stored;
    co_return co_await writeNew(co_await _sharedDirPath());
}

QCoro::Task<QString> DeviceIdStore::rotate() const {
    const auto turn = co_await creationQueue().acquire();
    co_return co_await writeNew(co_await _sharedDirPath());
}

QString vantrelClientDeviceName() {
    return vantrelClientDeviceName(QSysInfo::machineHostName());
}

QString vantrelClientDeviceName(const QString &hostName) {
    const QString trimmed = hostName.trimmed();
    return trimmed.isEmpty() ? u"windows"_s : trimmed;
}

}  // namespace vantrel
