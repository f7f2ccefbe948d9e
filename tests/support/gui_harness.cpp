/*
 * Hosts QML screens of the Vantrel module in a software-rendered window for gtest tests. Qt
 * warnings reach a list through a process-wide message handler and through the engine's warnings
 * signal, and the destructor turns each one into a test failure. show and showSnippet first create
 * an AppFrame that fills the window and then place the requested item in the frame's contentItem.
 * Every created item is kept in _items, newest first. The helpers find items by objectName, send
 * real mouse and key events, and then run the event loop so bindings and animations settle.
 */
#include "tests/support/gui_harness.h"

#include "tests/support/item_sight.h"

#include <QDir>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

// The Vantrel module registers itself when app.so loads. Naming its registration function
// keeps the linker from dropping app.so from a test that uses nothing else of it.
void qml_register_types_Vantrel();

namespace vantrel::test {

namespace {

// volatile keeps the reference to the registration function from being optimized away.
void (*volatile keepAppLoaded)() = &qml_register_types_Vantrel;

using namespace Qt::StringLiterals;

// Set to the harness whose constructor ran last and cleared by its destructor; while it is null,
// messages are dropped.
GuiHarness *current = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
    // Only warnings, criticals and fatal messages are recorded.
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (current) current->recordWarning(message);
}

// Searches the visual tree, where every shown item is, whatever its QObject parent.
QQuickItem *findItem(QQuickItem *root, const QString &objectName) {
    // Depth-first, parent before children: with duplicate names, the first match in child order
    // from the root wins.
    if (root->objectName() == objectName) return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName)) return found;
    }
    return nullptr;
}

QString moduleImports() {
    return u"import QtQuick\nimport QtQuick.Controls.Material\nimport QtQuick.Layouts\nimport Vantrel\n"_s;
}

}  // namespace

GuiHarness::GuiHarness() {
    // Once per process: the scene graph keeps the first choice.
    static const bool softwareRenderer = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    static_cast<void>(softwareRenderer);
    static_cast<void>(keepAppLoaded);
    current = this;
    // The previous handler is put back by the destructor.
    _previousHandler = qInstallMessageHandler(recordMessage);
    _engine = std::make_unique<QQmlEngine>();
    _engine->addImportPath(u"qrc:/"_s);  // where app.so keeps the Vantrel module
    // Engine warnings then reach _warnings only through the signal below, so none is printed and
    // lost.
    _engine->setOutputWarningsToStandardError(false);
    QObject::connect(_engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors) _warnings << error.toString();
    });
    _window = std::make_unique<QQuickWindow>();
    _window->resize(kWide);
    _window->show();
}

GuiHarness::~GuiHarness() {
    // Newest first, so a screen is deleted before the AppFrame that holds it, and all of them
    // before the window and the engine.
    for (QQuickItem *item : _items) delete item;
    _window.reset();
    _engine.reset();
    qInstallMessageHandler(_previousHandler);
    current = nullptr;
    // Reported after the handler is restored, one failure per warning.
    for (const QString &warning : _warnings) ADD_FAILURE() << "warning: " << warning.toStdString();
}

QQuickItem *GuiHarness::_create(const QString &qml, const QVariantMap &properties, QQuickItem *parent) {
    QQmlComponent component(_engine.get());
    component.setData(qml.toUtf8(), QUrl(u"qrc:/vantrel-harness/Screen.qml"_s));
    if (component.isError()) {
        ADD_FAILURE() << "cannot load: " << component.errorString().toStdString();
        return nullptr;
    }
    // The properties are set before the component completes, so bindings see them from the start.
    QObject *object = component.createWithInitialProperties(properties);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        ADD_FAILURE() << "cannot create: " << component.errorString().toStdString();
        // An object that is not a QQuickItem is deleted and reported, and the caller gets null.
        delete object;
        return nullptr;
    }
    item->setParentItem(parent);
    // Filling the parent makes the item follow later resize() calls.
    QQmlProperty(item, u"anchors.fill"_s).write(QVariant::fromValue(parent));
    // Prepended, so _frame() returns the newest AppFrame when show() has run more than once.
    _items.prepend(item);
    settle();
    return item;
}

QQuickItem *GuiHarness::_frame() const {
    for (QQuickItem *item : _items) {
        if (item->parentItem() == _window->contentItem()) return item;
    }
    return nullptr;
}

QQuickItem *GuiHarness::show(const QString &typeName, const QVariantMap &properties) {
    QQuickItem *frame = _create(moduleImports() + u"AppFrame {}"_s, {}, _window->contentItem());
    if (!frame) return nullptr;
    auto *content = frame->property("contentItem").value<QQuickItem *>();
    return _create(moduleImports() + typeName + u" {}"_s, properties, content);
}

QQuickItem *GuiHarness::showRoot(const QString &typeName, const QVariantMap &properties) {
    return _create(moduleImports() + typeName + u" {}"_s, properties, _window->contentItem());
}

QQuickItem *GuiHarness::showSnippet(const QString &qml) {
    QQuickItem *frame = _create(moduleImports() + u"AppFrame {}"_s, {}, _window->contentItem());
    if (!frame) return nullptr;
    auto *content = frame->property("contentItem").value<QQuickItem *>();
    return _create(moduleImports() + qml, {}, content);
}

void GuiHarness::resize(QSize size) {
    _window->resize(size);
    // The content item is sized together with the window, so the frames anchored to it follow in
    // the same step.
    _window->contentItem()->setSize(size);
    settle();
}

void GuiHarness::setDark(bool dark) {
    if (QQuickItem *frame = _frame()) frame->setProperty("dark", dark);
    // 260 ms covers the 200 ms theme transition with a margin.
    settle(260);  // the theme moves over 200 ms
}

QQuickItem *GuiHarness::find(const QString &objectName) const {
    QQuickItem *item = findItem(_window->contentItem(), objectName);
    if (!item) ADD_FAILURE() << "no item named " << objectName.toStdString();
    return item;
}

bool GuiHarness::isShown(const QString &objectName) const {
    return whyHidden(objectName).isEmpty();
}

QString GuiHarness::whyHidden(const QString &objectName) const {
    QQuickItem *item = findItem(_window->contentItem(), objectName);
    // Unlike find(), a missing item is not a failure here; its reason is "not there".
    return item ? whyItemIsHidden(*_window, item) : u"not there"_s;
}

QString GuiHarness::text(const QString &objectName) const {
    QQuickItem *item = find(objectName);
    return item ? item->property("text").toString() : QString();
}

void GuiHarness::click(const QString &objectName) {
    QQuickItem *item = find(objectName);
    if (!item) return;
    // The click still happens after a failed check, so the test also reports what it caused.
    EXPECT_TRUE(item->isVisible()) << objectName.toStdString() << " is not visible";
    _clickAtCentre(item);
}

void GuiHarness::flipSwitch(const QString &rowName) {
    QQuickItem *row = find(rowName);
    // findChild searches QObject children, not the visual tree that findItem walks.
    QQuickItem *toggle = row ? row->findChild<QQuickItem *>(u"switchRowSwitch"_s) : nullptr;
    EXPECT_NE(toggle, nullptr) << rowName.toStdString() << " has no switch";
    if (toggle) _clickAtCentre(toggle);
}

void GuiHarness::_clickAtCentre(QQuickItem *item) {
    // QTest::mouseClick takes window coordinates, so the centre is mapped to the scene.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

void GuiHarness::typeText(const QString &objectName, const QString &text) {
    QQuickItem *item = find(objectName);
    if (!item) return;
    item->forceActiveFocus();
    // Key events that carry each character, as a keyboard layout would send them.
    for (const QChar character : text) {
        // Key code 0 with the character as text lets any character through, including ones without
        // a Qt::Key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        // Sent to the window, which passes them to the item that has the active focus.
        QCoreApplication::sendEvent(_window.get(), &press);
        QCoreApplication::sendEvent(_window.get(), &release);
    }
    settle();
}

bool GuiHarness::waitFor(const std::function<bool()> &condition, int timeoutMs) {
    // Processes events while it polls, so the condition can become true in the meantime.
    return QTest::qWaitFor(condition, timeoutMs);
}

void GuiHarness::settle(int ms) {
    QTest::qWait(ms);
}

void GuiHarness::screenshots(const QString &name) {
    const QString directory = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR");
    // Without VANTREL_SCREENSHOT_DIR, no screenshots are taken and the screen is left as it is.
    if (directory.isEmpty()) return;
    QDir().mkpath(directory);
    for (const bool dark : {false, true}) {
        setDark(dark);
        for (const QSize size : {kWide, kNarrow}) {
            resize(size);
            settle(100);
            // Gives "<dir>/<name>-light-<width>.png"; the width is added by a separate arg() so
            // that a name containing "%4" is not replaced.
            const QString file = u"%1/%2-%3-%4.png"_s.arg(directory, name, dark ? u"dark"_s : u"light"_s).arg(size.width());
            EXPECT_TRUE(_window->grabWindow().save(file)) << file.toStdString();
        }
    }
    // Returns to light and wide so that checks after the screenshots see the default state.
    setDark(false);
    resize(kWide);
}

}  // namespace vantrel::test
