#pragma once

#include "JSONValue.h"
#include "ModelSelection.h"

#include <QSet>

// One provider and its usable models, in the server's order.
struct ModelProvider
{
    QString id;
    QString name;
    QList<ModelSelection> models;

    // One entry of a "model.options" reply: nothing for a malformed, repeated (the first slug
    // wins; `seen` collects slugs across the reply), unauthenticated or empty entry.
    static std::optional<ModelProvider> parse(const JSONValue &entry, QSet<QString> &seen);

    friend bool operator==(const ModelProvider &, const ModelProvider &) = default;
};
