#pragma once

#include "model/ModelSelection.h"

#include <QVariantMap>

// A model change that the server wants the user to confirm first.
struct ModelConfirmation
{
    // The model the user asked for.
    ModelSelection selection;
    // The server's explanation of what must be confirmed.
    QString message;

    // {provider, model, message} for the views.
    QVariantMap toVariant() const;

    friend bool operator==(const ModelConfirmation &, const ModelConfirmation &) = default;
};
