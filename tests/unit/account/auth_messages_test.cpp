// What a user reads after a failed sign-in.

#include "app/api/auth_messages.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Expected texts shared by several rows of both tests.
const QString kAlreadyRegistered = u"Пользователь с таким email уже зарегистрирован. Просто войди в аккаунт."_qs;
const QString kWrongCredentials = u"Неверный email или пароль. Проверь данные и попробуй снова."_qs;
const QString kCodeRejected = u"Код не подошёл или уже истёк. Запроси новый код и попробуй снова."_qs;
const QString kNoServer = u"Не получается связаться с сервером Vantrel. Проверь интернет и попробуй ещё раз."_qs;

// One row: the response body, request path and HTTP status passed to _friendlyAuthError, plus the
// expected text; nullopt means the function must give no friendly text.
struct FriendlyCase {
    const char *name;
    QString body;
    QString path;
    int status;
    std::optional<QString> message;
};

TEST(FriendlyAuthError, ServerAnswersOfTheSessionPosts) {
    // The path picks the family of messages: register, login, or one of the code-verify paths.
    // Within a family, a status alone (409 for register, 401 for login or verify) or recognised
    // text decides the message. The invalid-email text needs status 400, so the same words under
    // 422 give nothing. A null detail falls back to matching the whole body. A path outside these
    // families gives nothing, even for text that says unauthorized.
    const FriendlyCase cases[] = {
        {"register 409", u"{}"_qs, u"/api/v1/auth/register"_qs, 409, kAlreadyRegistered},
        {"register detail", u"{\"detail\":\"User already exists\"}"_qs, u"/api/v1/auth/register"_qs, 400, kAlreadyRegistered},
        {"register invalid email", u"{\"detail\":\"Invalid email\"}"_qs, u"/api/v1/auth/register"_qs, 400,
         u"Этот email выглядит некорректно. Проверь адрес и попробуй снова."_qs},
        {"register invalid email needs 400", u"invalid email"_qs, u"/api/v1/auth/register"_qs, 422, std::nullopt},
        {"register short password", u"password too short"_qs, u"/api/v1/auth/register"_qs, 400,
         u"Пароль слишком короткий. Нужны минимум 6 символов."_qs},
        {"login 401", u""_qs, u"/api/v1/auth/login"_qs, 401, kWrongCredentials},
        {"login unauthorized text", u"{\"detail\":\"Unauthorized\"}"_qs, u"/api/v1/auth/login"_qs, 403, kWrongCredentials},
        {"login other", u"{\"detail\":\"rate limited\"}"_qs, u"/api/v1/auth/login"_qs, 429, std::nullopt},
        {"challenge 401", u"x"_qs, u"/api/v1/auth/challenge/verify"_qs, 401, kCodeRejected},
        {"challenge expired", u"{\"detail\":\"Code EXPIRED\"}"_qs, u"/api/v1/auth/challenge/verify"_qs, 400, kCodeRejected},
        {"email code invalid_code", u"invalid_code"_qs, u"/api/v1/auth/email/code/verify"_qs, 400, kCodeRejected},
        {"phone login", u"invalid code"_qs, u"/api/v1/auth/phone/login/verify"_qs, 400, kCodeRejected},
        {"detail null keeps body", u"{\"detail\":null,\"msg\":\"expired\"}"_qs, u"/api/v1/auth/challenge/verify"_qs, 400, kCodeRejected},
        {"other path", u"unauthorized"_qs, u"/api/v1/auth/challenge/start"_qs, 401, std::nullopt},
    };
    for (const FriendlyCase &c : cases) {
        // All rows share one expectation, so the trace names the failing row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_friendlyAuthError(c.body, c.path, c.status), c.message);
    }
}

TEST(AuthUserMessage, ErrorTextsBecomeMessages) {
    const QString fallback = u"Ошибка авторизации."_qs;
    // Blank text gives the fallback. A trailing uri suffix is cut before matching, but text with a
    // second line is left whole. Stripping depends on the prefix: a generic Exception prefix loses
    // only itself, while HttpException followed by SocketException loses both. A status 401 inside
    // the text maps to the wrong-credentials message. Lookup, refusal, timeout, reset and
    // unreachable errors map to the no-server text. The already-registered text is turned into a
    // hint to sign in by password or by code.
    const std::pair<QString, QString> cases[] = {
        {u""_qs, fallback},
        {u"  \n "_qs, fallback},
        {kAlreadyRegistered + u", uri = https://a.example/api/v1/auth/register"_qs,
         u"Пользователь с таким email уже зарегистрирован. Войди по паролю или используй код."_qs},
        {kWrongCredentials + u", uri = https://a.example/api/v1/auth/login"_qs, kWrongCredentials},
        {u"Ошибка сети: Ошибка сервера (401): nope, uri = https://a.example/x"_qs, kWrongCredentials},
        {u"HttpException: Connection closed before full header was received"_qs, u"Connection closed before full header was received"_qs},
        {u"Ошибка сети: Failed host lookup, uri = https://a.example/x"_qs, kNoServer},
        {u"SocketException: CONNECTION REFUSED"_qs, kNoServer},
        {u"Waiting for the response head timed out after 8000 ms"_qs, kNoServer},
        {u"Connection reset by peer"_qs, kNoServer},
        {u"Network is unreachable"_qs, kNoServer},
        {u"Access denied to C:\\ProgramData"_qs,
         u"Windows не дала Vantrel доступ к локальным файлам. Переустанови приложение последним установщиком."_qs},
        {u"Ошибка сети: Ошибка входа: странно"_qs, u"странно"_qs},
        {u"Ошибка сети:"_qs, fallback},
        {u"Exception: HttpException: odd"_qs, u"HttpException: odd"_qs},
        {u"HttpException: SocketException: odd"_qs, u"odd"_qs},
        {u"first line, uri = x\nsecond"_qs, u"first line, uri = x\nsecond"_qs},
    };
    for (const auto &[error, message] : cases) {
        SCOPED_TRACE(error.toStdString());
        // The fallback passed in is exactly what blank or empty-after-prefix input returns.
        EXPECT_EQ(authUserMessage(error, fallback), message);
    }
}

}  // namespace
}  // namespace vantrel
