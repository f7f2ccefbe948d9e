#pragma once
// The Russian messages a sign-in failure turns into: one for a server answer outside
// 200-299 of a session post, one for any error shown on the sign-in screen.

#include <QString>

#include <optional>

namespace vantrel {

// The message for a failed session post to `path`, or none when the answer says nothing
// specific (the caller then shows the server's status and body).
std::optional<QString> _friendlyAuthError(const QString &body, const QString &path, int status);

// The message shown for an error whose text form is `error`.
QString authUserMessage(const QString &error, const QString &fallback);

// What the user reads when a server cannot be reached (refused, reset, unreachable, no
// answer in time, no such host); authUserMessage gives it for each of those errors.
QString serverUnreachableMessage();

}  // namespace vantrel
