#pragma once

#include "model/ModelProvider.h"

#include <QList>
#include <QString>

// The model picker's search: every provider keeps its section; a model stays when its name, or
// else its provider's name, contains the search text, ignoring letter case. An empty search
// (no characters; spaces count) keeps every model. Orders stay as the server gave them.
class ModelSearch
{
public:
    static QList<ModelProvider> filter(const QList<ModelProvider> &providers, const QString &search);
};
