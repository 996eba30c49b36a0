#pragma once

#include <QList>
#include <QString>

#include <optional>

// One query item of a request URL; an item without a value is written as its name alone.
struct QueryItem
{
    QString name;
    std::optional<QString> value;

    friend bool operator==(const QueryItem &, const QueryItem &) = default;
};

using QueryItems = QList<QueryItem>;
