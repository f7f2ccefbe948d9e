// The process-wide look of the client, set as soon as the application object exists:
// "Segoe UI" with fallbacks that have Cyrillic glyphs where Windows' own font is missing,
// and English (United States) for every text the platform itself supplies.

#include <QCoreApplication>
#include <QFont>
#include <QLocale>

using namespace Qt::StringLiterals;

static void installVantrelAppLook() {
    QFont::insertSubstitutions(u"Segoe UI"_s, {u"Open Sans"_s, u"DejaVu Sans"_s});
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

Q_COREAPP_STARTUP_FUNCTION(installVantrelAppLook)
