#pragma once

#include "model/JSONValue.h"

#include <QStringList>

// The companion can update itself per agent profile.
struct CompanionUpdaterCapability
{
    qint64 protocol = 0;
    // The Python requirements an update installs.
    QStringList pythonDependencies;

    // Protocol 1, installing exactly "cryptography>=50,<51" and nothing else.
    bool isSupported() const;

    // "protocol" (integer) and "python_dependencies" (array of text), both required. Throws
    // JsonError.
    static CompanionUpdaterCapability fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const CompanionUpdaterCapability &, const CompanionUpdaterCapability &) = default;
};
