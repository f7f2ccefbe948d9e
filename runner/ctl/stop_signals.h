#pragma once
// SIGINT and SIGTERM as a Qt signal, for a command that runs until it is told to stop: the
// handler only writes a byte to a pipe, which the event loop reads.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace vantrel::ctl {

class StopSignals : public QObject {
    Q_OBJECT

public:
    StopSignals();
    ~StopSignals() override;

signals:
    void received();

private:
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace vantrel::ctl
