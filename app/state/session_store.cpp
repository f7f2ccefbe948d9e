#include "app/state/session_store.h"

#include "app/api/corlix_api.h"
#include "app/foundation/client_log.h"
#include "app/state/corlix_local_paths.h"
#include "app/state/secure_local_file.h"
#include "app/state/state_files.h"
#include "platform/windows_env.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

bool isBlank(const std::optional<QString> &text) {
    return !text || text->trimmed().isEmpty();
}

// Another user's "C:\Users\<name>\AppData\Roaming\Corlix": its session belongs to that user.
bool isOtherUsersProfile(const QString &directory) {
    static const QRegularExpression profileDir(u"^C:\\\\Users\\\\[^\\\\]+\\\\AppData\\\\Roaming\\\\Corlix$"_s,
                                               QRegularExpression::CaseInsensitiveOption);
    if (!profileDir.match(directory).hasMatch()) return false;
    const auto appData = presentEnvironmentValue("APPDATA");
    return !appData || directory.compare(*appData + u"\\Corlix"_s, Qt::CaseInsensitive) != 0;
}

// The legacy directories whose session is this user's to read (and to clear).
QCoro::Task<QStringList> ownLegacyDirectories() {
    QStringList directories;
    for (const QString &directory : co_await CorlixLocalPaths::legacyStateDirs()) {
        if (!isOtherUsersProfile(directory)) directories << directory;
    }
    co_return directories;
}

// Every directory a later read() may take the session from: the current one first.
QCoro::Task<QStringList> sessionDirectories(QString current) {
    QStringList directories{current};
    try {
        for (const QString &directory : co_await ownLegacyDirectories()) {
            if (!directories.contains(directory, Qt::CaseInsensitive)) directories << directory;
        }
    } catch (...) {}
    co_return directories;
}

void removeQuietly(const QString &path) {
    try {
        removeStateFile(path);
    } catch (...) {}
}

// Only a file of this user: the machine-wide legacy directories are open to every user,
// and a session planted there would sign this user in to another account.
bool isOwnFile(const QString &path) {
    return windowsFileExists(path) && windowsFileOwnership(path) == FileOwnership::ThisUser;
}

QCoro::Task<std::optional<QString>> legacySessionText() {
    const QStringList directories = co_await ownLegacyDirectories();
    for (const QString &directory : directories) {
        const QString secure = SessionStore::_secureFile(directory);
        if (isOwnFile(secure)) {
            const SecureLocalFile file(secure);
            const std::optional<QString> text = co_await file.readString();
            if (text) co_return text;
            break;
        }
    }
    for (const QString &directory : directories) {
        const QString plain = SessionStore::_file(directory);
        if (isOwnFile(plain)) co_return readStateFile(plain);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> storedSessionText() {
    const QString directory = co_await SessionStore::_appDirPath();
    auto text = co_await SecureLocalFile(SessionStore::_secureFile(directory)).readString();
    if (!isBlank(text)) co_return text;
    const QString plain = SessionStore::_file(directory);
    if (windowsFileExists(plain)) co_return readStateFile(plain);
    co_return co_await legacySessionText();
}

}  // namespace

QCoro::Task<QString> SessionStore::_appDirPath() {
    co_return co_await CorlixLocalPaths::userStateDir();
}

QString SessionStore::_file(const QString &directory) {
    return windowsJoin(directory, u"session.json"_s);
}

QString SessionStore::_secureFile(const QString &directory) {
    return windowsJoin(directory, u"session.dat"_s);
}

QCoro::Task<std::optional<Session>> SessionStore::read() const {
    std::optional<Session> found;
    try {
        const auto text = co_await storedSessionText();
        if (isBlank(text)) co_return std::nullopt;
        const auto decoded = parseJson(*text);
        if (!decoded || !decoded->is_object()) co_return std::nullopt;
        Session session = Session::fromJson(*decoded);
        if (session.accessToken.isEmpty()) co_return std::nullopt;
        if (session.apiBaseUrl.isEmpty()) {
            session.apiBaseUrl = vantrelApiBaseUrls().value(0);
            co_await appendCorlixClientLog(u"session api base migrated to "_s + session.apiBaseUrl);
        }
        CorlixApi::rememberSession(session);
        found = session;
    } catch (...) {
        co_return std::nullopt;
    }
    // Stored again so that a session from a plain or legacy file ends up protected here.
    try {
        co_await write(*found);
    } catch (...) {}
    co_return found;
}

QCoro::Task<> SessionStore::write(Session session) const {
    CorlixApi::rememberSession(session);
    const QString directory = co_await _appDirPath();
    co_await SecureLocalFile(_secureFile(directory)).writeString(fromUtf8(session.toJson().dump()));
    // Stored protected now: no plain copy of a token stays where a later read would find it.
    for (const QString &plainDirectory : co_await sessionDirectories(directory)) removeQuietly(_file(plainDirectory));
}

QCoro::Task<> SessionStore::clear() const {
    CorlixApi::forgetAllSessions();
    // Every file read() would fall back to, or the next start signs the user in again.
    for (const QString &directory : co_await sessionDirectories(CorlixLocalPaths::userStateDirSync())) {
        removeQuietly(_file(directory));
        co_await SecureLocalFile(_secureFile(directory)).remove();
    }
}

}  // namespace vantrel
