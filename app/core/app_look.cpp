// The process-wide look of the client, set as soon as the application object exists:
// "Segoe UI" with fallbacks that have Cyrillic glyphs where Windows' own font is missing,
// and English (United States) for every text the platform itself supplies.

#include <QCoreApplication>
#include <QFont>
#include <QLocale>

static void installVantrelAppLook() {
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), {QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

Q_COREAPP_STARTUP_FUNCTION(installVantrelAppLook)
