/*
 * Reads, judges and writes the updater record.
 */
#include "CompanionUpdaterCapability.h"

#include "RecordFields.h"

using namespace Qt::StringLiterals;

bool CompanionUpdaterCapability::isSupported() const
{
    // The lists are compared entry by entry as text, so "cryptography<51,>=50" is refused although
    // it means the same range, and so is an empty list.
    return protocol == 1 && pythonDependencies == QStringList{u"cryptography>=50,<51"_s};
}

CompanionUpdaterCapability CompanionUpdaterCapability::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"updater capability");
    return {requiredInteger(record, u"protocol"), requiredStrings(record, u"python_dependencies")};
}

JSONValue CompanionUpdaterCapability::toJson() const
{
    JSONArray dependencies;
    for (const QString &dependency : pythonDependencies)
        dependencies.append(dependency);
    return JSONObject{{u"protocol"_s, protocol}, {u"python_dependencies"_s, dependencies}};
}
