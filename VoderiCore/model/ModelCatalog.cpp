/*
 * Builds the catalogue from a JSON result, leaving each provider entry to ModelProvider::parse().
 */
#include "ModelCatalog.h"

#include "VoderiError.h"

ModelCatalog ModelCatalog::fromJson(const JSONValue &json)
{
    if (json.object().isEmpty() || !json[u"providers"].isArray())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    ModelCatalog catalog;
    // Shared by all entries, so a repeated provider is dropped.
    QSet<QString> seen;
    for (const JSONValue &entry : json[u"providers"].array()) {
        if (auto provider = ModelProvider::parse(entry, seen))
            catalog.providers.append(std::move(*provider));
    }
    const auto model = json[u"model"].string();
    const auto provider = json[u"provider"].string();
    // Half a selection is ignored; a full one isn't checked against the providers.
    if (model && provider)
        catalog.current = ModelSelection{*provider, *model};
    return catalog;
}
