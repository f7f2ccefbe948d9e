#pragma once
// Where local state lives: the machine-wide state directory (shared by every user and the
// privileged service), the per-user state directory, and the directories of earlier
// layouts that the stores fall back to. Every name is computed afresh from the environment.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vantrel {

class CorlixLocalPaths {
public:
    static QString sharedStateDirSync();
    static QCoro::Task<QString> sharedStateDir();

    static QString userStateDirSync();
    static QCoro::Task<QString> userStateDir();

    static QCoro::Task<QStringList> legacyStateDirs();
    static QCoro::Task<std::optional<QString>> firstLegacyFile(QString name);

    static bool isSharedStatePath(const QString &path);

    // Thrown by the async operations when a directory cannot be created.
    struct DirectoryError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
};

}  // namespace vantrel
