#pragma once
// vantrelctl's account commands: the client's road from an account to the managed tunnel
// session, through the same API code and stores as the window.

#include <QCoroTask>
#include <QStringList>

namespace vantrel::ctl {

// register --email ADDRESS   creates the account (password on standard input) and keeps its session
QCoro::Task<int> registerAccount(const QStringList &arguments);
// signin --email ADDRESS     signs in with the password on standard input and keeps the session
QCoro::Task<int> signIn(const QStringList &arguments);

}  // namespace vantrel::ctl
