#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it
# (.clang-format at the top) or uses another string-literal style than u"..."_s.
# Fix both with: bash scripts/check_format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.h.in')
if [ "${1:-}" = --fix ]; then
  python3 scripts/fix_string_literals.py "${files[@]}"
  clang-format -i "${files[@]}"
  exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
  head -40 "$report" >&2
  echo "format: files differ from .clang-format; run: bash scripts/check_format.sh --fix" >&2
  exit 1
fi
# One string-literal style: u"..."_s for QString (with using namespace Qt::StringLiterals),
# u'x' for QChar; QString::fromUtf8 for a macro's text.
if git grep -nE 'QStringLiteral\(|"_qs\b|QLatin1Char\(|QLatin1String\("' -- '*.cpp' '*.h' '*.h.in' >"$report"; then
  head -20 "$report" >&2
  echo "format: write string literals as u\"...\"_s and characters as u'x'; run: bash scripts/check_format.sh --fix" >&2
  exit 1
fi
echo "format: ok (${#files[@]} files)"
