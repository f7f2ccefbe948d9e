#pragma once
// Shared pieces of the vantrel-wintools multi-call program (whoami, icacls and attrib are in
// vantrel-wintools-lite). Each stand-in is a function that receives the arguments after the
// tool name and returns the Windows exit code.
// A POSIX exit status keeps only its low byte (1060 arrives as 36): the client only ever
// tells zero from non-zero for these tools, and no code used here is a multiple of 256.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel::wintools {

using ToolMain = std::function<int(const QStringList &arguments)>;

// Text written as the Windows tool writes it (CR LF line ends are the caller's business).
void writeOut(const QString &text);
void writeErr(const QString &text);

// All of standard input as UTF-8.
QString readAllInput();

int powershellMain(const QStringList &arguments);
int cmdMain(const QStringList &arguments);
// `start "" <target>` of cmd: the target started detached when the host can.
int cmdStart(const QString &target);
int scMain(const QStringList &arguments);
int wgMain(const QStringList &arguments);
int wslMain(const QStringList &arguments);
int wireguardMain(const QStringList &arguments);
int wingetMain(const QStringList &arguments);

}  // namespace vantrel::wintools
