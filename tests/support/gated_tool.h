#pragma once
// One Windows tool stand-in held at a gate the test opens, so a test can check what the
// screen shows while the tool runs — a state it waits for, not a moment it hopes to catch.
// While the object lives, VANTREL_WINTOOLS_DIR points at a directory with every stand-in
// of the build, in which `tool` first notes that it was reached and then waits until the
// gate opens before it runs the real stand-in. The gate opens at the latest when the object
// goes, so a held tool never outlives its test.

#include "tests/support/temp_drive.h"

#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace vantrel::test {

class GatedTool {
public:
    explicit GatedTool(const QString &tool);
    ~GatedTool();
    GatedTool(const GatedTool &) = delete;
    GatedTool &operator=(const GatedTool &) = delete;

    // A call of the tool waits at the gate (or has passed it).
    bool reached() const;
    // Lets every waiting and later call through.
    void open() const;

private:
    QTemporaryDir _directory;
    std::optional<ScopedEnv> _tools;
};

}  // namespace vantrel::test
