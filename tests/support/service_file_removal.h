#pragma once
// The privileged service's removal of another user's file, as a test stands in for it
// (app/state/foreign_file_removal.h): installed while it lives, it removes with root's
// rights (the test acts as "nobody" meanwhile) and records every path it was asked for.

#include "app/state/foreign_file_removal.h"
#include "platform/windows_path.h"
#include "tests/support/as_nobody.h"

#include <QStringList>

namespace vantrel::test {

class ServiceFileRemoval {
public:
    ServiceFileRemoval() {
        installForeignFileRemover([this](QString windowsPath) {
            asked << windowsPath;
            return removedAsRoot(windowsPath);
        });
    }
    ~ServiceFileRemoval() { installForeignFileRemover({}); }
    ServiceFileRemoval(const ServiceFileRemoval &) = delete;
    ServiceFileRemoval &operator=(const ServiceFileRemoval &) = delete;

    QStringList asked;

private:
    static QCoro::Task<bool> removedAsRoot(QString windowsPath) { co_return removeAsRoot(nativePath(windowsPath)); }
};

}  // namespace vantrel::test
