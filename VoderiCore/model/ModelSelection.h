#pragma once

#include <QString>

// One choosable model of a provider.
struct ModelSelection
{
    QString provider;
    QString model;

    // The provider, one NUL character and the model.
    QString id() const;

    // Both non-empty, neither starting with "-", and no separator, control or format character
    // in either.
    static bool isValid(const QString &provider, const QString &model);

    friend bool operator==(const ModelSelection &, const ModelSelection &) = default;
};

size_t qHash(const ModelSelection &selection, size_t seed = 0);
