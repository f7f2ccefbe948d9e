#pragma once
// Screens in-process: the app's QML module with real state objects, in a window on the
// offscreen platform with the software renderer. Items are found by objectName; clicks and
// keys go through Qt's test functions at the item's centre, so tests name no coordinates.
// An item counts as shown only when a person would see it: visible, not transparent, inside
// the window, and nothing drawn later (a page, a sheet, a scrim) over its visible centre.
// Every warning printed while the harness lives (QML or Qt) fails the test. With
// VANTREL_SCREENSHOT_DIR set, screenshots() saves PNGs of the window in both themes at
// 980 × 720 and at the narrow 700 × 720.

#include <QList>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

namespace vantrel::test {

class GuiHarness {
public:
    static constexpr QSize kWide{980, 720};
    static constexpr QSize kNarrow{700, 720};

    GuiHarness();
    ~GuiHarness();
    GuiHarness(const GuiHarness &) = delete;
    GuiHarness &operator=(const GuiHarness &) = delete;

    QQmlEngine &engine() { return *_engine; }
    QQuickWindow &window() { return *_window; }

    // `typeName` of the Vantrel module inside the app's frame (theme, type, background).
    QQuickItem *show(const QString &typeName, const QVariantMap &properties = {});
    // `typeName` filling the window itself: for CorlixApp, which is its own frame.
    QQuickItem *showRoot(const QString &typeName, const QVariantMap &properties = {});
    // A QML snippet (imports of QtQuick, the Material controls and Vantrel included) inside
    // the app's frame: for shared elements given content.
    QQuickItem *showSnippet(const QString &qml);

    void resize(QSize size);
    // Switches the frame's theme and waits for its animation to end.
    void setDark(bool dark);

    // The item named `objectName`; a test failure and nullptr when there is none.
    QQuickItem *find(const QString &objectName) const;
    // Whether an item of that name is there, visible, not transparent, and not covered: no
    // item drawn after it paints over the centre of its part inside the window.
    bool isShown(const QString &objectName) const;
    // For failure messages: why the named item is not shown ("covered by ..."), empty when it is.
    QString whyHidden(const QString &objectName) const;
    QString text(const QString &objectName) const;
    // A left click at the centre of the named item; it must be visible.
    void click(const QString &objectName);
    // A click on the switch of the SwitchRow named `rowName`.
    void flipSwitch(const QString &rowName);
    void typeText(const QString &objectName, const QString &text);
    // Runs the event loop until `condition` holds; false after `timeoutMs`.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000);
    // Lets pending events, bindings and animations of `ms` run.
    void settle(int ms = 50);

    // Both themes at both sizes: <dir>/<name>-<light|dark>-<width>.png. The frame is left in
    // the light theme at 980 × 720.
    void screenshots(const QString &name);

    // The warnings so far, which then no longer fail the test: for a test that expects one.
    QStringList takeWarnings() { return std::exchange(_warnings, {}); }
    void recordWarning(const QString &message) { _warnings << message; }

private:
    void _clickAtCentre(QQuickItem *item);
    QQuickItem *_create(const QString &qml, const QVariantMap &properties, QQuickItem *parent);
    QQuickItem *_frame() const;

    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    QList<QQuickItem *> _items;
    QStringList _warnings;
    QtMessageHandler _previousHandler = nullptr;
};

}  // namespace vantrel::test
