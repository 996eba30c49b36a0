/*
 * Narrows a provider list to the models a search text matches, building new sections and leaving
 * the input list as it was.
 */
#include "chat/ModelSearch.h"

QList<ModelProvider> ModelSearch::filter(const QList<ModelProvider> &providers, const QString &search)
{
    if (search.isEmpty())
        return providers;
    QList<ModelProvider> sections;
    sections.reserve(providers.size());
    for (const ModelProvider &provider : providers) {
        ModelProvider section{provider.id, provider.name, {}};
        const bool providerMatches = provider.name.contains(search, Qt::CaseInsensitive);
        for (const ModelSelection &model : provider.models) {
            if (providerMatches || model.model.contains(search, Qt::CaseInsensitive))
                section.models.append(model);
        }
        // Appended even when no model matched, so the result has as many sections as the input.
        sections.append(std::move(section));
    }
    return sections;
}
