/*
 * Builds a temporary tools directory that mirrors the real one through symlinks, except for the
 * named tool, which becomes a shell script. The script creates "reached", polls every 50 ms for
 * "open", and then execs the real tool with its arguments. The ScopedEnv points
 * VANTREL_WINTOOLS_DIR there for the object's life, and the destructor creates the gate so that no
 * script waits for ever.
 */
#include "tests/support/gated_tool.h"

#include "platform/tool_resolution.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace vantrel::test {

using namespace Qt::StringLiterals;

GatedTool::GatedTool(const QString &tool) {
    // Resolved before the override below is in place.
    const QString real = wintoolsDirectory();
    const QDir tools(real);
    for (const QString &name : tools.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (name != tool) QFile::link(tools.filePath(name), _directory.filePath(name));
    }
    QFile gated(_directory.filePath(tool));
    if (!gated.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the gated " + tool.toStdString());
    // The gate is a file: the tool polls for it, the test creates it.
    gated.write(u"#!/bin/sh\n: >'%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\nexec '%3' \"$@\"\n"_s
                    .arg(_directory.filePath(u"reached"_s), _directory.filePath(u"open"_s), tools.filePath(tool))
                    .toUtf8());
    gated.close();
    // Owner-only read, write and execute is enough for the test's own process to exec the script.
    gated.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    _tools.emplace("VANTREL_WINTOOLS_DIR", _directory.path());
}

GatedTool::~GatedTool() {
    open();
}

bool GatedTool::reached() const {
    return QFile::exists(_directory.filePath(u"reached"_s));
}

void GatedTool::open() const {
    QFile gate(_directory.filePath(u"open"_s));
    // Creating the file is the whole signal; nothing is written to it.
    gate.open(QIODevice::WriteOnly);
}

}  // namespace vantrel::test
