// What a user reads after a failed sign-in.

#include "app/api/auth_messages.h"

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// Expected user-facing texts shared by both tests. Each must equal the function's output character
// for character, so any change to the wording in the messages code has to be made here too.
const QString kAlreadyRegistered = u"Пользователь с таким email уже зарегистрирован. Просто войди в аккаунт."_s;
const QString kWrongCredentials = u"Неверный email или пароль. Проверь данные и попробуй снова."_s;
const QString kCodeRejected = u"Код не подошёл или уже истёк. Запроси новый код и попробуй снова."_s;
const QString kNoServer = u"Не получается связаться с сервером Vantrel. Проверь интернет и попробуй ещё раз."_s;

// One table row: the server's response body, the request path it answered, the HTTP status, and
// the expected message. A nullopt message means the function offers no friendly text for that
// answer.
struct FriendlyCase {
    const char *name;
    QString body;
    QString path;
    int status;
    std::optional<QString> message;
};

// In these rows an "invalid email" detail counts only with status 400, so the 422 row gets
// nullopt. A null detail still leaves the rest of the body to be searched. The challenge start
// path yields nullopt even on 401, because only the register, login and verify paths are mapped.
TEST(FriendlyAuthError, ServerAnswersOfTheSessionPosts) {
    const FriendlyCase cases[] = {
        {"register 409", u"{}"_s, u"/api/v1/auth/register"_s, 409, kAlreadyRegistered},
        {"register detail", u"{\"detail\":\"User already exists\"}"_s, u"/api/v1/auth/register"_s, 400, kAlreadyRegistered},
        {"register invalid email", u"{\"detail\":\"Invalid email\"}"_s, u"/api/v1/auth/register"_s, 400,
         u"Этот email выглядит некорректно. Проверь адрес и попробуй снова."_s},
        {"register invalid email needs 400", u"invalid email"_s, u"/api/v1/auth/register"_s, 422, std::nullopt},
        {"register short password", u"password too short"_s, u"/api/v1/auth/register"_s, 400,
         u"Пароль слишком короткий. Нужны минимум 6 символов."_s},
        {"login 401", u""_s, u"/api/v1/auth/login"_s, 401, kWrongCredentials},
        {"login unauthorized text", u"{\"detail\":\"Unauthorized\"}"_s, u"/api/v1/auth/login"_s, 403, kWrongCredentials},
        {"login other", u"{\"detail\":\"rate limited\"}"_s, u"/api/v1/auth/login"_s, 429, std::nullopt},
        {"challenge 401", u"x"_s, u"/api/v1/auth/challenge/verify"_s, 401, kCodeRejected},
        {"challenge expired", u"{\"detail\":\"Code EXPIRED\"}"_s, u"/api/v1/auth/challenge/verify"_s, 400, kCodeRejected},
        {"email code invalid_code", u"invalid_code"_s, u"/api/v1/auth/email/code/verify"_s, 400, kCodeRejected},
        {"phone login", u"invalid code"_s, u"/api/v1/auth/phone/login/verify"_s, 400, kCodeRejected},
        {"detail null keeps body", u"{\"detail\":null,\"msg\":\"expired\"}"_s, u"/api/v1/auth/challenge/verify"_s, 400, kCodeRejected},
        {"other path", u"unauthorized"_s, u"/api/v1/auth/challenge/start"_s, 401, std::nullopt},
    };
    for (const FriendlyCase &c : cases) {
        // Tags every failed expectation with the row's name; otherwise the report shows only the
        // shared EXPECT inside the loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_friendlyAuthError(c.body, c.path, c.status), c.message);
    }
}

TEST(AuthUserMessage, ErrorTextsBecomeMessages) {
    // Returned when the error text is empty or blank, or when nothing is left after the known
    // prefixes are stripped.
    const QString fallback = u"Ошибка авторизации."_s;
    // The rows show these rules. A trailing ", uri = ..." is cut from single-line text. A 401
    // inside a network-error prefix becomes the wrong-credentials text. Connection failures match
    // in any letter case. One leading "Exception: " is peeled off, while "HttpException: " and
    // "SocketException: " are both peeled. A uri suffix on the first of several lines is kept as
    // written.
    const std::pair<QString, QString> cases[] = {
        {u""_s, fallback},
        {u"  \n "_s, fallback},
        {kAlreadyRegistered + u", uri = https://a.example/api/v1/auth/register"_s,
         u"Пользователь с таким email уже зарегистрирован. Войди по паролю или используй код."_s},
        {kWrongCredentials + u", uri = https://a.example/api/v1/auth/login"_s, kWrongCredentials},
        {u"Ошибка сети: Ошибка сервера (401): nope, uri = https://a.example/x"_s, kWrongCredentials},
        {u"HttpException: Connection closed before full header was received"_s, u"Connection closed before full header was received"_s},
        {u"Ошибка сети: Failed host lookup, uri = https://a.example/x"_s, kNoServer},
        {u"SocketException: CONNECTION REFUSED"_s, kNoServer},
        {u"Waiting for the response head timed out after 8000 ms"_s, kNoServer},
        {u"Connection reset by peer"_s, kNoServer},
        {u"Network is unreachable"_s, kNoServer},
        {u"Access denied to C:\\ProgramData"_s,
         u"Windows не дала Vantrel доступ к локальным файлам. Переустанови приложение последним установщиком."_s},
        {u"Ошибка сети: Ошибка входа: странно"_s, u"странно"_s},
        {u"Ошибка сети:"_s, fallback},
        {u"Exception: HttpException: odd"_s, u"HttpException: odd"_s},
        {u"HttpException: SocketException: odd"_s, u"odd"_s},
        {u"first line, uri = x\nsecond"_s, u"first line, uri = x\nsecond"_s},
    };
    for (const auto &[error, message] : cases) {
        SCOPED_TRACE(error.toStdString());
        EXPECT_EQ(authUserMessage(error, fallback), message);
    }
}

}  // namespace
}  // namespace vantrel
