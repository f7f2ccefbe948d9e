#pragma once
// Enumerations whose value names are codes: stored in the preferences and exchanged with the
// API. One table of rows (each with `value` and `name`) gives both directions.

#include <QString>
#include <QStringView>

#include <optional>

namespace vantrel {

template <typename Table, typename Value>
QString nameOf(const Table &table, Value value) {
    for (const auto &row : table) {
        if (row.value == value) return row.name.toString();
    }
    return {};
}

template <typename Table>
auto valueNamed(const Table &table, QStringView name) -> std::optional<decltype(table.begin()->value)> {
    for (const auto &row : table) {
        if (row.name == name) return row.value;
    }
    return std::nullopt;
}

// Adds `value` unless the list holds it already: a set that keeps the order of insertion.
template <typename List, typename Value>
void insertOnce(List &list, Value value) {
    if (!list.contains(value)) list.append(value);
}

}  // namespace vantrel
