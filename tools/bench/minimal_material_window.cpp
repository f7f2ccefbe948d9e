// The yardstick of tools/bench/startup_bench.sh: the smallest Qt Quick Controls window in
// the Material style, 980 x 720, showing one label.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

using namespace Qt::StringLiterals;

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Material"_s);
    QQmlApplicationEngine engine;
    engine.loadData(
        "import QtQuick\n"
        "import QtQuick.Controls\n"
        "ApplicationWindow {\n"
        "    visible: true; width: 980; height: 720; title: \"Minimal\"\n"
        "    Label { anchors.centerIn: parent; text: \"Vantrel\"; font.pixelSize: 32 }\n"
        "}\n");
    return engine.rootObjects().isEmpty() ? 1 : QGuiApplication::exec();
}
