#pragma once
// vantrelctl's account commands: from an account to its kept session, through the same sign-in flows, API code and stores as the window.
// Signing in takes the tunnel down first, as the sign-in screen does.

#include "runner/ctl/ctl_arguments.h"
#include "runner/ctl/ctl_output.h"

#include <QCoroTask>

namespace vantrel::ctl {

// register --email ADDRESS   creates the account (password on standard input) and keeps its session
QCoro::Task<int> registerAccount(CtlArguments arguments, Output &out);
// signin --email ADDRESS     signs in with the password on standard input and keeps the session
QCoro::Task<int> signIn(CtlArguments arguments, Output &out);
// code-request --email ADDRESS   sends a sign-in code to the address
QCoro::Task<int> requestCode(CtlArguments arguments, Output &out);
// code-verify --email ADDRESS    signs in with the code on standard input and keeps the session
QCoro::Task<int> verifyCode(CtlArguments arguments, Output &out);

}  // namespace vantrel::ctl
