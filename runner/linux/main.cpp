// corlix on Linux: the program the user starts. One instance per user session; the main
// window hosts the view of the app engine loaded from data/app.so beside this program; the
// tray icon stays up until its "Exit". Exit code 0 on a normal end and when a running
// instance takes over, 1 when the instance lock, the app library or the window fail.

#include "runner/linux/engine_library.h"
#include "runner/linux/main_window.h"
#include "runner/linux/runner_options.h"
#include "runner/linux/single_instance.h"

#include <QApplication>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using namespace vantrel::runner;

// Read before QApplication takes its own options out of argv.
QStringList argumentsAfterProgram(int argc, char **argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

VantrelEngine *createEngine(const VantrelEngineApi &api, const QStringList &entryArguments) {
    std::vector<QByteArray> texts;
    for (const QString &argument : entryArguments) texts.push_back(argument.toUtf8());
    std::vector<const char *> pointers;
    for (const QByteArray &text : texts) pointers.push_back(text.constData());
    // Relative to this program's directory, as the engine expects.
    const VantrelEngineProject project{"data/qml", "data/icudtl.dat", "data/app.so", static_cast<int>(pointers.size()), pointers.data()};
    return api.vantrel_engine_create(&project);
}

int fail(const QString &message) {
    std::fprintf(stderr, "corlix: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    const RunnerOptions options = runnerOptionsFrom(argumentsAfterProgram(argc, argv));
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(SingleInstance::defaultDirectory());
    switch (instance.acquire()) {
    case SingleInstance::Outcome::Failed:
        return fail(u"cannot take the single-instance lock in "_s + SingleInstance::defaultDirectory());
    case SingleInstance::Outcome::AlreadyRunning:
        if (!options.startHidden) instance.raiseRunningInstance();
        return 0;
    case SingleInstance::Outcome::First:
        break;
    }

    EngineLibrary library;
    if (!library.load(QCoreApplication::applicationDirPath() + u"/data/app.so"_s)) return fail(library.error());
    VantrelEngine *engine = createEngine(library.api(), options.entryArguments);
    if (!engine) return fail(u"the app engine could not be created"_s);

    MainWindow window(library.api(), engine, options.startHidden);
    if (!window.create()) return fail(u"the app engine offers no view"_s);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, &MainWindow::open);
    return QApplication::exec();
}
