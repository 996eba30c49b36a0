#include "TranscriptPatch.h"

using namespace Qt::StringLiterals;

QByteArray TranscriptPatch::toJson() const
{
    JSONArray rows;
    rows.reserve(changed.size());
    for (const WebTranscriptRow &row : changed)
        rows.append(row.toJson());
    JSONObject object{{u"session"_s, session}, {u"revision"_s, revision}, {u"sent"_s, sent}, {u"loading"_s, loading},
        {u"changed"_s, std::move(rows)}};
    if (order) {
        JSONArray ids;
        ids.reserve(order->size());
        for (const QString &id : *order)
            ids.append(id);
        object.insert(u"order"_s, std::move(ids));
    }
    return JSONValue(std::move(object)).toJson();
}
