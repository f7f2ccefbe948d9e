#pragma once
// Readable GoogleTest messages for Qt text: QString (and, through it, QStringList and
// std::optional<QString>) print as quoted UTF-8 instead of code units.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
