#pragma once
// The JSON objects vantrelctl prints with --json, in one place: every object carries
// "schema" (1), "ok" and "error" (null, or {"code", "message"} with the code named in the
// exit-code table), then the keys of its verb. The keys are the same whatever happened: one
// the verb could not fill is null. A new key is added, never renamed, within a schema.

#include "runner/ctl/exit_codes.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace vantrel::ctl {

inline constexpr int kJsonSchema = 1;

struct CtlError {
    Exit exit;
    QString message;
};

// The verb's own keys; "status --watch" names the object of each watched change.
QStringList jsonKeysOf(const QString &shape);

// The object of `shape` from what the verb filled in.
QJsonObject shapedJson(const QString &shape, const QJsonObject &fields, const std::optional<CtlError> &error);

}  // namespace vantrel::ctl
