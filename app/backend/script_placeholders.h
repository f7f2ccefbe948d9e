#pragma once
// Script texts carry placeholders such as __TUNNEL__ inside single-quoted PowerShell
// strings. A value goes in with every ' doubled, so a name can never end the string early
// and turn into code.

#include <QString>

namespace vantrel {

using namespace Qt::StringLiterals;

inline QString vantrelFillScriptPlaceholder(QString script, const QString &placeholder, QString value) {
    return script.replace(placeholder, value.replace(u'\'', u"''"_s));
}

}  // namespace vantrel
