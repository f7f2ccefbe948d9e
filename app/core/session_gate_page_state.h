#pragma once
// The state of SessionGatePage: continue with the stored account, or sign out and go to the
// sign-in screen. One press is all it takes: while busy, both choices do nothing.

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace vantrel {

class SessionGatePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppBootstrapState makes the gate")
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool continued READ continued NOTIFY busyChanged)
    Q_PROPERTY(QString continueText READ continueText NOTIFY busyChanged)

public:
    SessionGatePageState(QString email, std::function<QCoro::Task<>()> signOut, std::function<void()> onContinue,
                         QObject *parent = nullptr);

    QString email() const { return _email; }
    bool busy() const { return _busy; }
    bool continued() const { return _continued; }
    QString continueText() const;

    Q_INVOKABLE void _continue();
    // Starts _switchAccount; what it throws is logged.
    Q_INVOKABLE void switchAccount();
    // Passes on what the sign-out threw, after the busy state is cleared.
    QCoro::Task<> _switchAccount();

signals:
    void busyChanged();

private:
    void _setBusy(bool busy);

    QString _email;
    std::function<QCoro::Task<>()> _signOut;
    std::function<void()> _onContinue;
    bool _busy = false;
    bool _continued = false;
};

}  // namespace vantrel
