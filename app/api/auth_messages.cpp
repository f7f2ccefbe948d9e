/*
 * Turns sign-in failures into the Russian messages the user reads. _friendlyAuthError picks a
 * checker by the request path's ending and matches the server's status or its lower-cased "detail"
 * text. authUserMessage strips runtime class prefixes and a trailing ", uri = ..." from any error
 * text. It then walks an ordered phrase table and otherwise shows the remaining text without its
 * Russian error prefixes. Both fall back, with no message or with the caller's fallback, when
 * nothing matches.
 */
#include "app/api/auth_messages.h"

#include "app/foundation/json_values.h"

#include <QRegularExpression>

#include <QStringList>

#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// -- server answers of the session posts -------------------------------------------------

const QString kAlreadyRegistered = u"Пользователь с таким email уже зарегистрирован. Просто войди в аккаунт."_s;
const QString kInvalidEmail = u"Этот email выглядит некорректно. Проверь адрес и попробуй снова."_s;
const QString kPasswordTooShort = u"Пароль слишком короткий. Нужны минимум 6 символов."_s;
const QString kWrongCredentials = u"Неверный email или пароль. Проверь данные и попробуй снова."_s;
const QString kCodeRejected = u"Код не подошёл или уже истёк. Запроси новый код и попробуй снова."_s;
const QString kUnreachable = u"Не получается связаться с сервером Vantrel. Проверь интернет и попробуй ещё раз."_s;

// `lower` must already be lower-cased; every phrase in this file is lower case, and a match is a
// plain substring test.
bool containsAny(const QString &lower, const QStringList &phrases) {
    for (const QString &phrase : phrases) {
        if (lower.contains(phrase)) return true;
    }
    return false;
}

// The server's "detail" when the body is an object carrying one, else the whole body.
QString answerText(const QString &body) {
    // Example: {"detail":" Invalid credentials "} gives "Invalid credentials". A body that is not
    // JSON, or JSON without "detail", is returned whole after trimming.
    const auto decoded = parseJson(body);
    if (decoded && decoded->is_object()) {
        if (const auto detail = jsonMember(*decoded, "detail")) return jsonText(*detail).trimmed();
    }
    return body.trimmed();
}

std::optional<QString> registerMessage(const QString &lower, int status) {
    // Status 409 wins regardless of the text; 400 needs a matching phrase as well.
    if (status == 409 || containsAny(lower, {u"user already exists"_s, u"already exists"_s})) return kAlreadyRegistered;
    if (status == 400 && lower.contains(u"invalid email"_s)) return kInvalidEmail;
    if (status == 400 && lower.contains(u"password too short"_s)) return kPasswordTooShort;
    return std::nullopt;
}

std::optional<QString> loginMessage(const QString &lower, int status) {
    // 401 alone is enough, as is either phrase with any status.
    if (status == 401 || containsAny(lower, {u"invalid credentials"_s, u"unauthorized"_s})) return kWrongCredentials;
    return std::nullopt;
}

std::optional<QString> codeMessage(const QString &lower, int status) {
    // "expired" matches any text mentioning expiry, whatever the status.
    if (status == 401 || containsAny(lower, {u"invalid_code"_s, u"invalid code"_s, u"expired"_s})) return kCodeRejected;
    return std::nullopt;
}

// -- any sign-in error -------------------------------------------------------------------

struct MessageRow {
    QStringList phrases;
    QString message;
};

// First matching row wins.
const QList<MessageRow> &userMessages() {
    // Order decides ties: a text with both "unauthorized" and "timed out" gets the credentials
    // message, because that row comes earlier. The bare "401" matches anywhere in the text.
    static const QList<MessageRow> rows{
        {{u"user already exists"_s, u"already registered"_s, u"уже зарегистр"_s},
         u"Пользователь с таким email уже зарегистрирован. Войди по паролю или используй код."_s},
        {{u"invalid credentials"_s, u"unauthorized"_s, u"401"_s}, kWrongCredentials},
        {{u"invalid email"_s}, kInvalidEmail},
        {{u"password too short"_s}, kPasswordTooShort},
        {{u"invalid_code"_s, u"invalid code"_s, u"expired"_s}, kCodeRejected},
        {{u"connection refused"_s, u"failed host lookup"_s, u"timed out"_s, u"network is unreachable"_s, u"connection reset"_s},
         kUnreachable},
        // The transport's refusals of a hostile answer: too large, nested without end, a
        // redirect that would take the session's token elsewhere.
        {{u"answer refused"_s, u"nested deeper than"_s, u"token stays with its own host"_s},
         u"Сервер Vantrel прислал ответ, который нельзя принять. Попробуй ещё раз позже."_s},
        {{u"access denied"_s}, u"Windows не дала Vantrel доступ к локальным файлам. Переустанови приложение последним установщиком."_s},
    };
    return rows;
}

// Error class names that other runtimes put in front of their messages, and the request URI
// at the end: neither means anything to the user.
QString cleaned(QString text) {
    static const std::array prefixes{
        QRegularExpression(u"^HttpException:\\s*"_s),      QRegularExpression(u"^SocketException:\\s*"_s),
        QRegularExpression(u"^HandshakeException:\\s*"_s), QRegularExpression(u"^FormatException:\\s*"_s),
        QRegularExpression(u"^Exception:\\s*"_s),
    };
    // The patterns are applied in order, each anchored at the start. So "HttpException: Exception:
    // x" loses the first prefix and then the plain "Exception:" one, leaving "x".
    for (const QRegularExpression &prefix : prefixes) text.remove(prefix);
    text = text.trimmed();
    static const QRegularExpression uri(u", uri = .+$"_s);
    return text.remove(uri).trimmed();
}

QString withoutPrefix(QString text, const QString &prefix) {
    // The remainder is trimmed only when the prefix was actually removed.
    if (text.startsWith(prefix)) text = text.mid(prefix.size()).trimmed();
    return text;
}

}  // namespace

// Request paths with any other ending get no message, so the caller shows the raw status and body.
std::optional<QString> _friendlyAuthError(const QString &body, const QString &path, int status) {
    const QString lower = answerText(body).toLower();
    if (path.endsWith(u"/auth/register"_s)) return registerMessage(lower, status);
    if (path.endsWith(u"/auth/login"_s)) return loginMessage(lower, status);
    if (path.endsWith(u"/auth/challenge/verify"_s) || path.endsWith(u"/auth/email/code/verify"_s) ||
        path.endsWith(u"/auth/phone/login/verify"_s)) {
        return codeMessage(lower, status);
    }
    return std::nullopt;
}

QString serverUnreachableMessage() {
    return kUnreachable;
}

QString authUserMessage(const QString &error, const QString &fallback) {
    const QString text = error.trimmed();
    // Blank or whitespace-only error text gives the fallback at once.
    if (text.isEmpty()) return fallback;
    const QString clean = cleaned(text);
    const QString lower = clean.toLower();
    for (const MessageRow &row : userMessages()) {
        if (containsAny(lower, row.phrases)) return row.message;
    }
    // "Ошибка сети:" is stripped before "Ошибка входа:", so a text carrying both in that order
    // loses both. If nothing is left, the fallback is shown.
    const QString rest = withoutPrefix(withoutPrefix(clean, u"Ошибка сети:"_s), u"Ошибка входа:"_s);
    return rest.isEmpty() ? fallback : rest;
}

}  // namespace vantrel
