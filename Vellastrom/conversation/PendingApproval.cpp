/*
 * Turns the JSON of an approval event into a PendingApproval, filling in defaults for what is
 * absent, and that struct into the map handed to views.
 */
#include "conversation/PendingApproval.h"

#include "model/JSONValue.h"

using namespace Qt::StringLiterals;

PendingApproval PendingApproval::fromEvent(const JSONValue &json)
{
    PendingApproval approval;
    // Stays an optional: unlike the other texts, a missing id must remain distinguishable from an
    // empty one.
    approval.requestID = json[u"request_id"].string();
    approval.command = json[u"command"].string().value_or(QString());
    approval.description = json[u"description"].string().value_or(
        json[u"reason"].string().value_or(u"Voderi is asking to run a tool."_s));
    for (const JSONValue &choice : json[u"choices"].array()) {
        if (const auto text = choice.string())
            approval.choices.append(*text);
    }
    return approval;
}

QVariantMap PendingApproval::toVariant() const
{
    QVariantMap map{{u"command"_s, command}, {u"description"_s, description}, {u"choices"_s, choices}};
    if (requestID)
        map.insert(u"requestID"_s, *requestID);
    return map;
}
