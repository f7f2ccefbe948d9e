#pragma once
// Where a vantrelctl verb's words go. Without --json: results on standard output, progress
// and failures on standard error. With --json: standard output carries exactly one JSON
// object (or one per line for a watch), everything else goes to standard error. Every
// verb ends through done() or fail(), which also give its exit code.

#include "runner/ctl/json_shapes.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vantrel::ctl {

class Output {
public:
    Output(QString shape, bool json) : _shape(std::move(shape)), _json(json) {}

    bool json() const { return _json; }
    // A result line for a person (the window's toasts too); kept for the JSON "messages".
    void say(const QString &line);
    // A step of a long operation.
    void progress(const QString &line) const;
    const QStringList &said() const { return _said; }

    // Exit code 0; the JSON object with `fields`.
    int done(const QJsonObject &fields = {}) const;
    // The message on standard error; the JSON error object with `fields` as far as known.
    int fail(Exit exit, const QString &message, const QJsonObject &fields = {}) const;
    // A usage error found by the verb itself: one line and the hint, exit code 2.
    int usage(const QString &what) const;
    // One of many results of a verb that goes on: `line` on standard output, or with --json
    // the object of `shape` as one line.
    void printChange(const QString &shape, const QString &line, const QJsonObject &fields, const std::optional<CtlError> &error) const;

private:
    QString _shape;
    bool _json;
    QStringList _said;
};

// The one line of a usage error: what was wrong and where to look.
QString usageMessage(const QString &what);

}  // namespace vantrel::ctl
