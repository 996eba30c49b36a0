#pragma once

#include "ModelSelection.h"

#include <optional>
#include <variant>

// The outcome of a model change: applied, or a confirmation the server asks for first.
struct ModelChangeResult
{
    struct Applied
    {
        ModelSelection selection;
        std::optional<QString> warning;
        bool deferred = false;

        friend bool operator==(const Applied &, const Applied &) = default;
    };
    struct ConfirmationRequired
    {
        QString message;

        friend bool operator==(const ConfirmationRequired &, const ConfirmationRequired &) = default;
    };

    std::variant<Applied, ConfirmationRequired> outcome;

    friend bool operator==(const ModelChangeResult &, const ModelChangeResult &) = default;
};
