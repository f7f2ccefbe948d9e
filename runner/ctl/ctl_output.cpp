/*
 * Writes each command's lines and result. In JSON mode, human-readable lines go to stderr, and
 * done, fail and printChange put one compact JSON object per line on stdout. Without JSON, said
 * lines go to stdout. Lines passed to say() are kept for said() in either mode.
 */
#include "runner/ctl/ctl_output.h"

#include <QJsonDocument>

#include <cstdio>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

void printLine(FILE *stream, const QString &line) {
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    // Each line is flushed at once, so a reader of a pipe sees progress as it happens, and stdout
    // and stderr keep their relative order.
    std::fflush(stream);
}

QString jsonLine(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

void Output::say(const QString &line) {
    _said.append(line);
    printLine(_json ? stderr : stdout, line);
}

void Output::progress(const QString &line) const {
    printLine(stderr, line);
}

int Output::done(const QJsonObject &fields) const {
    if (_json) printLine(stdout, jsonLine(shapedJson(_shape, fields, std::nullopt)));
    return exitCode(Exit::Done);
}

// The message always goes to stderr. In JSON mode the stdout object also carries it, with its exit
// kind, as the error.
int Output::fail(Exit exit, const QString &message, const QJsonObject &fields) const {
    printLine(stderr, message);
    if (_json) printLine(stdout, jsonLine(shapedJson(_shape, fields, CtlError{exit, message})));
    return exitCode(exit);
}

void Output::printChange(const QString &shape, const QString &line, const QJsonObject &fields, const std::optional<CtlError> &error) const {
    printLine(stdout, _json ? jsonLine(shapedJson(shape, fields, error)) : line);
}

// Usage problems carry no fields and exit with the Usage code.
int Output::usage(const QString &what) const {
    return fail(Exit::Usage, usageMessage(what));
}

QString usageMessage(const QString &what) {
    return u"vantrelctl: "_s + what + u"; see vantrelctl help"_s;
}

}  // namespace vantrel::ctl
