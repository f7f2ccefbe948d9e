#pragma once
// One corlix per user session. The first instance holds an exclusive lock on a file in the
// user's runtime directory and listens on a local socket beside it; a later instance finds
// the lock taken, asks the first one over the socket to bring its window to the front
// (unless it starts hidden) and ends. The lock goes with the process, so a crashed
// instance never blocks the next start.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vantrel::runner {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome { First, AlreadyRunning, Failed };

    // `directory` is created (mode 0700) when missing; it must belong to the user.
    explicit SingleInstance(QString directory);
    ~SingleInstance() override;

    Outcome acquire();
    // Asks the running instance to raise its window: up to 20 tries, 50 ms apart, while it
    // may still be starting. False when it could not be reached.
    bool raiseRunningInstance() const;

    // The per-user directory: $XDG_RUNTIME_DIR/vantrel, else /tmp/vantrel-<uid>.
    static QString defaultDirectory();

signals:
    void raiseRequested();

private:
    bool listen();
    void onNewConnection();

    QString _directory;
    int _lockFd = -1;
    QLocalServer _server;
};

}  // namespace vantrel::runner
