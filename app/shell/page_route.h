#pragma once
// The shell's one way to show a page over itself (updates, support): at most one page per
// route, opened anew on each open and dropped on close. A closed page's state stays readable
// until its screen is gone, so no binding of that screen ever sees it vanish. Each route
// adds how its page is made and a `page` property of the page's own type.

#include "app/foundation/later_deleter.h"
#include "app/shell/shell_context.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <functional>

namespace vantrel {

class PageRoute : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // Whether the page is on screen.
    Q_PROPERTY(bool shown READ shown NOTIFY pageChanged)

public:
    ~PageRoute() override;

    bool shown() const { return _shown; }
    // The page's back action.
    Q_INVOKABLE void close();

signals:
    void pageChanged();

protected:
    explicit PageRoute(ShellContext &context, QObject *parent = nullptr);

    // Replaces the page on screen with the one `make` builds, which the route then owns;
    // nothing is built while the shell is off screen.
    void _show(const std::function<QObject *()> &make);
    QObject *_page() const { return _current.get(); }
    ShellContext &_context;

private:
    // QML may still hold the page while its signal runs.
    LaterOwned<QObject> _current;
    bool _shown = false;
};

}  // namespace vantrel
