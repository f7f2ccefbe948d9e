#pragma once
// wireguard-go's control socket as the Linux service reads it: a Unix socket named
// <directory>/CorlixDev1.sock (the service finds the directory in VANTREL_WIREGUARD_RUN_DIR)
// that answers every "get=1" with the text the test set. Served on a thread of its own, so
// the test may block in a request to the service meanwhile.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace vantrel::test {

class FakeUapiSocket {
public:
    FakeUapiSocket();
    ~FakeUapiSocket();
    FakeUapiSocket(const FakeUapiSocket &) = delete;
    FakeUapiSocket &operator=(const FakeUapiSocket &) = delete;

    QString runDirectory() const { return _dir.path(); }
    // The answer from now on; none takes the socket away.
    void setAnswer(const std::optional<QByteArray> &answer);

private:
    void listen();
    void close();
    void serve(int listening);

    QTemporaryDir _dir;
    std::mutex _mutex;
    QByteArray _answer;
    int _listening = -1;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

}  // namespace vantrel::test
