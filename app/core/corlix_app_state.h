#pragma once
// The state of the application root CorlixApp: the theme mode, read from the preferences
// once at start and written back on every change, and the bootstrap below it.

#include "app/core/app_bootstrap_state.h"
#include "app/shell/app_environment.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace vantrel {

using namespace Qt::StringLiterals;

class CorlixAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY themeModeChanged)
    Q_PROPERTY(AppBootstrapState *bootstrap READ bootstrap CONSTANT)

public:
    // The product's environment; this is how CorlixApp.qml makes it.
    explicit CorlixAppState(QObject *parent = nullptr);
    CorlixAppState(AppEnvironment environment, QObject *parent = nullptr);

    QString themeMode() const { return _themeMode; }
    bool dark() const { return _themeMode == kDark; }
    AppBootstrapState *bootstrap() const { return _bootstrap; }

    // The root is on screen: read the theme without holding up the first frame, once the
    // start-up hardening has finished.
    Q_INVOKABLE void start();
    // "dark" or "light" (anything else counts as light); persisted without waiting.
    Q_INVOKABLE void _setThemeMode(const QString &mode);

    QCoro::Task<> _loadPrefs();

    static inline const QString kDark = u"dark"_s;
    static inline const QString kLight = u"light"_s;

signals:
    void themeModeChanged();

private:
    void _applyThemeMode(const QString &mode);

    QString _themeMode = kLight;
    AppBootstrapState *_bootstrap;
};

}  // namespace vantrel
