#!/usr/bin/env python3
"""Rewrites C++ files to the tree's one string-literal style (check_format.sh --fix runs it).

QStringLiteral("a" "b") becomes u"a" "b"_s, QStringLiteral(MACRO) QString::fromUtf8(MACRO),
u"..."_qs u"..."_s and QLatin1Char('x') u'x' (QChar(u'x') as the fill of arg()); a file that then uses _s without saying so
gets `using namespace Qt::StringLiterals;` in its first namespace (else after its includes).

Usage: fix_string_literals.py FILE...
"""

import pathlib
import re
import sys

USING = "using namespace Qt::StringLiterals;"
CALL = "QStringLiteral("


def literal_end(text, i):
    """End (exclusive) of the string literal that starts at i, or None when none starts there."""
    if text.startswith('R"', i):
        open_paren = text.index("(", i)
        closing = ")" + text[i + 2:open_paren] + '"'
        return text.index(closing, open_paren) + len(closing)
    if text[i] != '"':
        return None
    j = i + 1
    while text[j] != '"':
        j += 2 if text[j] == "\\" else 1
    return j + 1


def call_pieces(text, i):
    """The argument of a call whose "(" ends just before i, as (kind, text) pieces, and its end."""
    pieces, depth = [], 0
    while True:
        end = literal_end(text, i)
        if end is not None:
            pieces.append(("literal", text[i:end]))
            i = end
            continue
        c = text[i]
        if c == ")" and depth == 0:
            return pieces, i + 1
        depth += {"(": 1, ")": -1}.get(c, 0)
        pieces.append(("space" if c.isspace() else "other", c))
        i += 1


def replacement(pieces):
    if any(kind == "other" for kind, _ in pieces):
        return "QString::fromUtf8(" + "".join(text for _, text in pieces) + ")"
    literals = [k for k, (kind, _) in enumerate(pieces) if kind == "literal"]
    out = [text for _, text in pieces]
    out[literals[0]] = "u" + out[literals[0]]
    out[literals[-1]] += "_s"
    return "".join(out).strip()


def convert(text):
    parts, i = [], 0
    while (start := text.find(CALL, i)) >= 0:
        pieces, end = call_pieces(text, start + len(CALL))
        parts += [text[i:start], replacement(pieces)]
        i = end
    text = "".join(parts) + text[i:]
    text = re.sub(r'"_qs\b', '"_s', text)
    # The fill character of arg() stays a QChar: a bare u'x' there makes the call ambiguous.
    text = re.sub(r"(\.arg\([^;]*?,\s*)QLatin1Char\(('(?:\\.|[^'])')\)\)", r"\1QChar(u\2))", text)
    return re.sub(r"QLatin1Char\(('(?:\\.|[^'])')\)", r"u\1", text)


def with_using(text):
    if "StringLiterals" in text or not re.search(r'"_s\b', text):
        return text
    namespace = re.search(r"^namespace [\w:]+ \{\n", text, re.MULTILINE)
    if namespace:
        at = namespace.end()
        return text[:at] + "\n" + USING + "\n" + text[at:]
    at = list(re.finditer(r"^#include .*\n", text, re.MULTILINE))[-1].end()
    return text[:at] + "\n" + USING + "\n" + text[at:]


def main():
    for name in sys.argv[1:]:
        path = pathlib.Path(name)
        text = path.read_text(encoding="utf-8")
        fixed = with_using(convert(text))
        if fixed != text:
            path.write_text(fixed, encoding="utf-8")
            print(f"literals: rewrote {name}")


if __name__ == "__main__":
    main()
