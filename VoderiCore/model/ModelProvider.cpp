/*
 * Turns one provider entry into a ModelProvider with its usable models in listed order, or into
 * nothing when no model is left.
 */
#include "ModelProvider.h"

std::optional<ModelProvider> ModelProvider::parse(const JSONValue &entry, QSet<QString> &seen)
{
    const auto slug = entry[u"slug"].string();
    if (entry.object().isEmpty() || !slug || slug->isEmpty())
        return std::nullopt;
    if (seen.contains(*slug))
        return std::nullopt;
    // Recorded before the remaining checks, so a later entry with this slug is dropped even if
    // this one is rejected below.
    seen.insert(*slug);
    const JSONValue &authenticated = entry[u"authenticated"];
    // Only an explicit false rejects the provider; a missing or non-boolean value passes.
    if (authenticated.isBool() && !authenticated.boolValue())
        return std::nullopt;

    QSet<QString> unavailable;
    for (const JSONValue &model : entry[u"unavailable_models"].array()) {
        if (const auto name = model.string())
            unavailable.insert(*name);
    }
    ModelProvider provider;
    provider.id = *slug;
    QSet<QString> listed;
    for (const JSONValue &model : entry[u"models"].array()) {
        const auto name = model.string();
        if (!name)
            continue;
        const bool repeated = listed.contains(*name);
        listed.insert(*name);
        if (repeated || unavailable.contains(*name) || !ModelSelection::isValid(*slug, *name))
            continue;
        provider.models.append(ModelSelection{*slug, *name});
    }
    if (provider.models.isEmpty())
        return std::nullopt;
    // The slug stands in for a missing name.
    provider.name = entry[u"name"].string().value_or(*slug);
    return provider;
}
