#pragma once
// What the window's end-to-end tests look at in the stack's client namespace, where they run
// as its ordinary user: the routes, and the probe's status through whatever route there is.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vantrel::test {

using namespace Qt::StringLiterals;

// The standard output of a program, trimmed; "<no answer>" after 20 s.
inline QString outputOf(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return u"<no answer>"_s;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The namespace's IPv4 routes, sorted.
inline QString routes() {
    QStringList lines = outputOf(u"ip"_s, {u"-4"_s, u"route"_s, u"show"_s}).split(u'\n');
    lines.sort();
    return lines.join(u'\n');
}

// The probe's status through whatever route the namespace has now ("000": none answered).
inline QString probeStatus() {
    return outputOf(u"curl"_s, {u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s, u"--max-time"_s, u"8"_s, u"--cacert"_s,
                                qEnvironmentVariable("VANTREL_E2E_CA"), u"https://10.90.0.1/generate_204"_s});
}

}  // namespace vantrel::test
