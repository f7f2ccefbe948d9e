// Scripts whose text carries placeholders: the stand-in recognises the template with any
// single-quoted value in the placeholders' places and nothing else changed.

#include "platform/wintools/powershell_scripts.h"

#include <QRegularExpression>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// A PowerShell single-quoted string body: anything but a lone quote.
const QString kQuotedValue = u"'((?:[^']|'')*)'"_s;

struct CompiledTemplate {
    QRegularExpression pattern;
    QStringList groupPlaceholders;  // placeholder behind each capture group, in order
};

CompiledTemplate compile(const QString &templateText, const QStringList &placeholders) {
    CompiledTemplate compiled;
    QString pattern = u"\\A"_s;
    qsizetype position = 0;
    while (true) {
        qsizetype next = -1;
        QString found;
        for (const QString &placeholder : placeholders) {
            const qsizetype at = templateText.indexOf(u'\'' + placeholder + u'\'', position);
            if (at >= 0 && (next < 0 || at < next)) {
                next = at;
                found = placeholder;
            }
        }
        if (next < 0) break;
        pattern += QRegularExpression::escape(templateText.mid(position, next - position)) + kQuotedValue;
        compiled.groupPlaceholders << found;
        position = next + found.size() + 2;
    }
    pattern += QRegularExpression::escape(templateText.mid(position)) + u"\\z"_s;
    compiled.pattern = QRegularExpression(pattern);
    return compiled;
}

std::optional<QStringList> valuesFrom(const CompiledTemplate &compiled, const QStringList &placeholders, const QString &script) {
    const auto match = compiled.pattern.match(script);
    if (!match.hasMatch()) return std::nullopt;
    QStringList values(placeholders.size());
    QList<bool> seen(placeholders.size(), false);
    for (qsizetype group = 0; group < compiled.groupPlaceholders.size(); ++group) {
        const qsizetype index = placeholders.indexOf(compiled.groupPlaceholders[group]);
        const QString value = match.captured(group + 1).replace(u"''"_s, u"'"_s);
        // The client fills every place of one placeholder with the same value.
        if (seen[index] && values[index] != value) return std::nullopt;
        values[index] = value;
        seen[index] = true;
    }
    return values;
}

}  // namespace

std::function<bool(const QString &)> filledTemplate(QString templateText, QStringList placeholders) {
    const CompiledTemplate compiled = compile(templateText, placeholders);
    return [compiled, placeholders](const QString &script) { return valuesFrom(compiled, placeholders, script).has_value(); };
}

std::optional<QStringList> templateValues(const QString &templateText, const QStringList &placeholders, const QString &script) {
    return valuesFrom(compile(templateText, placeholders), placeholders, script);
}

}  // namespace vantrel::wintools
