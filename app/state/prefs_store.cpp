#include "app/state/prefs_store.h"

#include "app/foundation/async_serial_queue.h"
#include "app/state/corlix_local_paths.h"
#include "app/state/state_files.h"
#include "app/state/windows_local_security.h"
#include "platform/windows_path.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// The application root and the shell patch different keys at nearly the same time; in
// turn, neither loses what the other wrote.
AsyncSerialQueue &patchQueue() {
    static AsyncSerialQueue queue;
    return queue;
}

// Missing, blank or damaged text, and anything but an object, count as an empty map.
Json mapOf(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return Json::object();
    const auto decoded = parseJson(*text);
    return decoded && decoded->is_object() ? *decoded : Json::object();
}

// The stored map, from the current file or else a legacy one. Throws FileSystemError only
// when the current file exists and cannot be read: that file is not empty, only unknown.
QCoro::Task<Json> storedMap(QString current) {
    if (const auto text = readStateFile(current)) co_return mapOf(text);
    try {
        const std::optional<QString> legacy = co_await CorlixLocalPaths::firstLegacyFile(u"prefs.json"_s);
        if (legacy) co_return mapOf(readStateFile(*legacy));
    } catch (...) {}
    co_return Json::object();
}

}  // namespace

QCoro::Task<QString> PrefsStore::_file() const {
    co_return windowsJoin(co_await CorlixLocalPaths::sharedStateDir(), u"prefs.json"_s);
}

QCoro::Task<Json> PrefsStore::_readMap() const {
    try {
        co_return co_await storedMap(co_await _file());
    } catch (...) {
        co_return Json::object();
    }
}

QCoro::Task<Prefs> PrefsStore::readPrefs() const {
    co_return Prefs::fromJson(co_await _readMap());
}

QCoro::Task<> PrefsStore::patch(Json changes) const {
    const auto turn = co_await patchQueue().acquire();
    // Not _readMap: a file that cannot be read would be rewritten with the patched keys alone.
    Json map = co_await storedMap(co_await _file());
    if (changes.is_object()) {
        for (const auto &[key, value] : changes.items()) map[key] = value;
    }
    co_await _writeMap(std::move(map));
}

QCoro::Task<> PrefsStore::_writeMap(Json map) const {
    const QString file = co_await _file();
    const QByteArray content = QByteArray::fromStdString(map.dump());
    co_await writeOwnStateFile(file, content);
    co_await WindowsLocalSecurity::prepareSharedStateDirectory(windowsParent(file));
    co_await WindowsLocalSecurity::prepareSharedStateFile(file);
}

}  // namespace vantrel
