/*
 * Maps each shape name to its keys and builds the object printed with --json: the header keys
 * schema, ok and error come first, then every key of the shape, in the shape's order. Fields a
 * verb supplies that its shape does not name are left out.
 */
#include "runner/ctl/json_shapes.h"

#include <QMap>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

// Key lists shared by verbs that print the same object.
const QStringList kSession{u"email"_s, u"apiBaseUrl"_s};
const QStringList kConnection{u"connected"_s, u"serverId"_s, u"serverTitle"_s, u"messages"_s};

// QMap::value gives an empty list for a name not in the map, so a shape such as harden's or
// tunnel's yields only the three header keys.
const QMap<QString, QStringList> kShapes{
    {u"register"_s, kSession},
    {u"signin"_s, kSession},
    {u"code-verify"_s, kSession},
    {u"code-request"_s, {u"email"_s, u"message"_s}},
    {u"connect"_s, kConnection},
    {u"disconnect"_s, kConnection},
    {u"status"_s, {u"tunnel"_s}},
    {u"status --watch"_s, {u"state"_s, u"tunnelState"_s, u"serverId"_s, u"endpoint"_s}},
    {u"servers"_s, {u"servers"_s, u"choice"_s}},
    {u"provision"_s, {u"serverId"_s, u"configPath"_s}},
    {u"mode"_s, {u"mode"_s, u"apps"_s, u"applied"_s}},
    {u"protection"_s, {u"leakProtection"_s, u"applied"_s}},
    {u"dns"_s, {u"dnsServers"_s, u"applied"_s}},
    {u"report"_s, {u"code"_s, u"sent"_s}},
};

}  // namespace

QStringList jsonKeysOf(const QString &shape) {
    return kShapes.value(shape);
}

QJsonObject shapedJson(const QString &shape, const QJsonObject &fields, const std::optional<CtlError> &error) {
    QJsonObject json;
    json.insert(u"schema"_s, kJsonSchema);
    json.insert(u"ok"_s, !error.has_value());
    // A default QJsonValue is null, so "error" is null on success and the key is present either
    // way.
    QJsonValue errorValue;
    if (error) {
        errorValue = QJsonObject{{u"code"_s, QString::fromUtf8(exitRow(error->exit).jsonCode)}, {u"message"_s, error->message}};
    }
    json.insert(u"error"_s, errorValue);
    for (const QString &key : jsonKeysOf(shape)) {
        const QJsonValue value = fields.value(key);
        // A field the verb did not fill comes back undefined and is stored as null, so every key
        // of the shape is present.
        json.insert(key, value.isUndefined() ? QJsonValue() : value);
    }
    return json;
}

}  // namespace vantrel::ctl
