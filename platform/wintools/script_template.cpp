// Scripts whose text carries placeholders: the stand-in recognises the template with any
// single-quoted value in the placeholders' places and nothing else changed. A placeholder
// that PowerShell would not read literally (inside a double-quoted string, where "$" and "`"
// act) makes the template match nothing, so such a script fails here as on Windows.

#include "platform/wintools/powershell_scripts.h"

#include <QRegularExpression>
#include <QSet>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// A PowerShell single-quoted string body: anything but a lone quote.
const QString kQuotedValue = u"'((?:[^']|'')*)'"_s;

struct CompiledTemplate {
    QRegularExpression pattern;
    QStringList groupPlaceholders;  // placeholder behind each capture group, in order
    bool literal = true;            // every placeholder sits in a single-quoted string
};

// The end of the string that opens at `open`: a doubled quote stays inside, and inside
// double quotes a backtick escapes the next character.
qsizetype closingQuote(const QString &text, qsizetype open) {
    const QChar quote = text[open];
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (quote == u'"' && text[i] == u'`') {
            ++i;
        } else if (text[i] == quote) {
            if (i + 1 >= text.size() || text[i + 1] != quote) return i;
            ++i;
        }
    }
    return text.size();
}

// Where PowerShell starts a single-quoted string; a quote inside a double-quoted string or
// a comment is a plain character. Enough of PowerShell's lexing for the client's scripts.
QSet<qsizetype> singleQuotedOpenings(const QString &text) {
    QSet<qsizetype> openings;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'`') {
            ++i;
        } else if (c == u'#') {
            i = text.indexOf(u'\n', i);
            if (i < 0) break;
        } else if (c == u'\'' || c == u'"') {
            if (c == u'\'') openings.insert(i);
            i = closingQuote(text, i);
        }
    }
    return openings;
}

CompiledTemplate compile(const QString &templateText, const QStringList &placeholders) {
    CompiledTemplate compiled;
    const QSet<qsizetype> openings = singleQuotedOpenings(templateText);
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
        compiled.literal = compiled.literal && openings.contains(next);
        pattern += QRegularExpression::escape(templateText.mid(position, next - position)) + kQuotedValue;
        compiled.groupPlaceholders << found;
        position = next + found.size() + 2;
    }
    pattern += QRegularExpression::escape(templateText.mid(position)) + u"\\z"_s;
    compiled.pattern = QRegularExpression(pattern);
    return compiled;
}

std::optional<QStringList> valuesFrom(const CompiledTemplate &compiled, const QStringList &placeholders, const QString &script) {
    if (!compiled.literal) return std::nullopt;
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
