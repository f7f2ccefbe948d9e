/*
 * Writes text to standard output or error as UTF-8 and flushes after every call, so output reaches
 * the reader in order; reads all of standard input as UTF-8, giving an empty string when stdin
 * cannot be opened.
 */
#include "platform/wintools/tool.h"

#include <QFile>

#include <cstdio>

namespace vantrel::wintools {

void writeOut(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void writeErr(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

QString readAllInput() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(input.readAll());
}

}  // namespace vantrel::wintools
