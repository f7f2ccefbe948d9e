#pragma once
// vantrelctl's account commands: from an account to its kept session, through the same sign-in flows, API code and stores as the window.
// Signing in takes the tunnel down first, as the sign-in screen does.

#include <QCoroTask>
#include <QStringList>

namespace vantrel::ctl {

// register --email ADDRESS   creates the account (password on standard input) and keeps its session
QCoro::Task<int> registerAccount(const QStringList &arguments);
// signin --email ADDRESS     signs in with the password on standard input and keeps the session
QCoro::Task<int> signIn(const QStringList &arguments);
// code-request --email ADDRESS   sends a sign-in code to the address
QCoro::Task<int> requestCode(const QStringList &arguments);
// code-verify --email ADDRESS    signs in with the code on standard input and keeps the session
QCoro::Task<int> verifyCode(const QStringList &arguments);

}  // namespace vantrel::ctl
