#pragma once
// Programs a test runs as the machine's ordinary user, the way the product runs for someone
// who is not an administrator. That user may not reach the checkout or its build (a clone in
// a home directory or a `mktemp -d` is 0700), so such a program always comes from an
// installed copy of the build in a directory every user may pass, with a home and working
// directory that user may enter. This is the one way a C++ test starts an ordinary-user
// process: the command line goes through scripts/lib/as_ordinary_user.sh, the shell tests'
// one way, which drops the rights last and refuses anything that names the checkout.
// (Tests that only need a file access checked as "nobody" switch identity in-process:
// as_nobody.h.)

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vantrel::test {

class OrdinaryUser {
public:
    // Installs the build this test belongs to (cmake --install) into a fresh directory every
    // user may pass, beside a home that belongs to the ordinary user. Throws
    // std::runtime_error with the installer's output when that fails.
    OrdinaryUser();

    // A file of the installed copy, e.g. installed("vantrelctl").
    QString installed(const QString &relative) const;
    QString home() const;

    // The command line that runs `command` (a program of the installed copy, or the system's)
    // as the ordinary user, from its home, with the installed stand-ins for the Windows tools
    // and the NAME=VALUE pairs of `environment` as its whole environment. Run it as root
    // after whatever must come first (NetworkNamespace::run puts it inside a namespace).
    QStringList command(const QStringList &command, const QStringList &environment = {}) const;

private:
    QTemporaryDir _directory;
};

}  // namespace vantrel::test
