// Runs WireGuardRuntimeStatus::query where it is started (the tests start it inside a
// network namespace) and prints the record with its derived values as one JSON object.
// Arguments: the configuration path and, optionally, the path of wireguard.exe.

#include "app/backend/runtime_status_json.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: runtime-status-probe <config path> [wireguard.exe path]\n");
        return 2;
    }
    const auto status = QCoro::waitFor(vantrel::WireGuardRuntimeStatus::query(arguments.value(0), arguments.value(1)));
    const QByteArray json = QJsonDocument(vantrel::vantrelRuntimeStatusJson(status)).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
