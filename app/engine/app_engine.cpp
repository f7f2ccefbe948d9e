#include "app/engine/app_engine.h"

#include "app/core/app_main.h"
#include "app/core/error_hooks.h"
#include "app/engine/app_view.h"
#include "app/shell/runner_link.h"
#include "platform/windows_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

#include <exception>
#include <vector>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// The application the engine makes for a runner that has no Qt of its own. Errors that
// escape an event handler reach the engine-level hook instead of ending the process.
class EngineApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QGuiApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            if (!handleUncaughtEngineError(QString::fromUtf8(error.what()))) throw;
        } catch (...) {
            if (!handleUncaughtEngineError(u"unknown error"_s)) throw;
        }
        return false;
    }
};

// Qt keeps argc and argv for the application's whole life, so they live in statics. The
// entry arguments follow the program name, so Qt's own options among them take effect.
void ensureGuiApplication(const char *programName, const QStringList &entryArguments) {
    if (QCoreApplication::instance()) return;
    static std::vector<QByteArray> texts;
    static std::vector<char *> argv;
    static int argc = 0;
    texts.emplace_back(programName);
    for (const QString &argument : entryArguments) texts.push_back(argument.toLocal8Bit());
    for (QByteArray &text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    argc = static_cast<int>(texts.size());
    // Lives until the process ends: the runner's message loop may still dispatch into it.
    new EngineApplication(argc, argv.data());
}

// The start-up sequence holds its own reference to the QML engine, since it keeps using it
// across waits even when the engine is destroyed meanwhile.
QCoro::Task<> runStartUp(std::shared_ptr<QQmlEngine> qml, std::function<void()> startInterface) {
    co_await runAppMain(*qml, startInterface);
}

// Paths of the project are relative to the runner's directory, the running program's.
QString pathFromRunnerDirectory(const char *path) {
    if (!path || !*path) return {};
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QString::fromUtf8(path));
}

QStringList entryArgumentsOf(const VantrelEngineProject &project) {
    QStringList arguments;
    for (int i = 0; i < project.entry_argument_count; ++i) arguments << QString::fromUtf8(project.entry_arguments[i]);
    return arguments;
}

}  // namespace

std::unique_ptr<AppEngine> AppEngine::create(const VantrelEngineProject &project) {
    ensureGuiApplication(project.app_library_path ? project.app_library_path : "app", entryArgumentsOf(project));
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return nullptr;
    applyWindowsEnvironmentDefaults();
    // Once per process: the style is fixed as soon as QML has imported Qt Quick Controls.
    static const bool styled = (QQuickStyle::setStyle(u"Material"_s), true);
    Q_UNUSED(styled);
    const std::shared_ptr<RunnerLink> runner = RunnerLink::forThisProcess();
    runner->startedBySystem = RunnerLink::startedBySystemWith(entryArgumentsOf(project));
    runner->program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    // The ICU data path is not read (Qt brings its own ICU), nor is the app library's: the
    // engine runs inside it.
    return std::unique_ptr<AppEngine>(new AppEngine(pathFromRunnerDirectory(project.assets_path)));
}

AppEngine::AppEngine(const QString &assetsDirectory) : _qml(std::make_shared<QQmlEngine>()) {
    // The Vantrel module is compiled into app.so under qrc:/Vantrel.
    _qml->addImportPath(u"qrc:/"_s);
    if (!assetsDirectory.isEmpty()) _qml->addImportPath(assetsDirectory);
    QPointer<AppEngine> self(this);
    std::function<void()> startInterface = [self] {
        if (self) self->startRoot();
    };
    runStartUp(_qml, startInterface);
}

// The runner hears no more of an engine it has destroyed.
AppEngine::~AppEngine() {
    if (_tellsVpnState) RunnerLink::forThisProcess()->vpnState.setListener({});
}

void AppEngine::setVpnStateCallback(VantrelVpnStateCallback callback, void *userData) {
    _tellsVpnState = callback != nullptr;
    VpnStatePublisher::Listener listener;
    if (callback) {
        listener = [callback, userData](const VpnStateReport &report) {
            const QByteArray title = report.serverTitle.toUtf8();
            const QByteArray notice = report.notice.value_or(QString()).toUtf8();
            const VantrelVpnState state{static_cast<int>(report.phase), title.constData(), report.notice ? notice.constData() : nullptr};
            callback(userData, &state);
        };
    }
    RunnerLink::forThisProcess()->vpnState.setListener(std::move(listener));
}

void AppEngine::attachView(AppView *view) {
    _view = view;
    if (!view) return;
    if (_pendingFrameCallback) view->setNextFrameCallback(std::exchange(_pendingFrameCallback, {}));
    if (_rootRequested) view->showRoot(*_qml);
}

void AppEngine::setNextFrameCallback(std::function<void()> callback) {
    if (_view) {
        _view->setNextFrameCallback(std::move(callback));
    } else {
        _pendingFrameCallback = std::move(callback);
    }
}

void AppEngine::startRoot() {
    _rootRequested = true;
    if (_view) _view->showRoot(*_qml);
}

}  // namespace vantrel
