#pragma once
// Recorded Windows tool output and other files under tests/fixtures.

#include <QFile>
#include <QString>

#ifndef VANTREL_FIXTURES_DIR
#error "VANTREL_FIXTURES_DIR is set by tests/CMakeLists.txt"
#endif

namespace vantrel::test {

inline QString fixtureText(const QString &relativePath) {
    QFile file(QString::fromUtf8(VANTREL_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace vantrel::test
