#pragma once

#include "JSONValue.h"
#include "ModelProvider.h"

// Which models a bot may use, grouped by provider, and the one a chat uses now.
struct ModelCatalog
{
    QList<ModelProvider> providers;
    std::optional<ModelSelection> current;

    // The result of "model.options". Throws VoderiError invalidResponse unless it is a non-empty
    // object with a "providers" array; malformed entries are dropped one by one.
    static ModelCatalog fromJson(const JSONValue &json);

    friend bool operator==(const ModelCatalog &, const ModelCatalog &) = default;
};
