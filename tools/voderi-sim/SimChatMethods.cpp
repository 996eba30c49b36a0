/*
 * Answers the gateway methods that create, list and configure chat sessions kept in SimData.
 * install() registers handlers that pass the request's parameters to the helpers or answer
 * directly. A session has a stored id and a runtime id derived from it; "session.create" returns
 * both, and the methods that act on one session take the runtime id. The handlers hold SimData by
 * reference, so it must outlive them.
 */
#include "SimChatMethods.h"

#include "gateway/SimGateway.h"

#include <QDateTime>

namespace {

SimReply invalidParams()
{
    return SimReply::failure(-32602, QStringLiteral("Invalid params"));
}

// Repeating a call with the same key returns the session made the first time and ignores the new
// title and profile, so a client can retry without making duplicates.
SimReply createSession(SimData &data, QHash<QString, QString> &byIdempotencyKey, const JSONValue &params)
{
    const auto profile = params[u"profile"].string();
    const auto key = params[u"idempotency_key"].string();
    if (!profile || !key)
        return invalidParams();
    if (!byIdempotencyKey.contains(*key)) {
        SimSession session;
        // The time in base 36 is followed by the number of sessions, which tells apart two
        // sessions created within the same millisecond as the list grows.
        session.id = QStringLiteral("s%1").arg(QDateTime::currentMSecsSinceEpoch(), 0, 36)
            + QString::number(data.sessions.size());
        session.profile = *profile;
        session.title = params[u"title"].string().value_or(QString());
        session.hidden = params[u"hidden"].boolValue();
        session.startedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        session.lastActive = session.startedAt;
        data.sessions.append(session);
        byIdempotencyKey.insert(*key, session.id);
    }
    const QString stored = byIdempotencyKey.value(*key);
    return SimReply::success(JSONObject{{QStringLiteral("stored_session_id"), stored},
        {QStringLiteral("session_id"), SimChatMethods::runtimeID(stored)}});
}

SimReply listSessions(SimData &data, const JSONValue &params)
{
    const auto profile = params[u"profile"].string();
    const auto title = params[u"title"].string();
    const bool includeHidden = params[u"include_hidden"].boolValue();
    JSONArray sessions;
    for (const auto &session : std::as_const(data.sessions)) {
        // The profile is compared as an optional, so a request without one matches no session and
        // gets an empty list. A missing title, by contrast, filters nothing.
        if (session.profile != profile || (session.hidden && !includeHidden) || (title && session.title != *title))
            continue;
        sessions.append(session.toJson());
    }
    return SimReply::success(JSONObject{{QStringLiteral("sessions"), sessions}});
}

SimReply setModel(SimData &data, const JSONValue &params)
{
    SimSession *session = SimChatMethods::sessionOfRuntime(data, params[u"session_id"].string().value_or(QString()));
    if (!session || params[u"key"].string() != u"model")
        return invalidParams();
    // "<model> --provider <provider> --session"
    const QStringList words = params[u"value"].string().value_or(QString()).split(u' ', Qt::SkipEmptyParts);
    // The flag needs a model before it and a provider after it. "m1 --provider p1 --session" puts
    // it at index 1 and gives "m1" and "p1"; "--provider p1" puts it at index 0 and is refused.
    const qsizetype providerFlag = words.indexOf(QStringLiteral("--provider"));
    if (words.isEmpty() || providerFlag < 1 || providerFlag + 1 >= words.size())
        return invalidParams();
    const QString model = words.first();
    // Returns before the session is touched, so the old model stays until the call is repeated
    // with the confirmation set.
    if (data.expensiveModels.contains(model) && !params[u"confirm_expensive_model"].boolValue())
        return SimReply::success(JSONObject{{QStringLiteral("confirm_required"), true},
            {QStringLiteral("confirm_message"), QStringLiteral("%1 costs more per reply. Switch anyway?").arg(model)}});
    session->provider = words[providerFlag + 1];
    session->model = model;
    return SimReply::success(JSONObject{{QStringLiteral("key"), QStringLiteral("model")},
        {QStringLiteral("value"), model}, {QStringLiteral("scope"), QStringLiteral("session")}});
}

} // namespace

QString SimChatMethods::runtimeID(const QString &storedID)
{
    return QStringLiteral("runtime-") + storedID;
}

// Requiring the prefix keeps a stored id from being accepted in place of a runtime id. Callers
// must check for null before using the result.
SimSession *SimChatMethods::sessionOfRuntime(SimData &data, const QString &runtimeID)
{
    if (!runtimeID.startsWith(QLatin1String("runtime-")))
        return nullptr;
    // The prefix written by runtimeID() is 8 characters long, so "runtime-s1" yields "s1";
    // changing it means changing both functions.
    return data.session(runtimeID.mid(8));
}

void SimChatMethods::install(SimGateway &gateway, SimData &data)
{
    // Owned by the handler that captures it, so the keys are remembered after install() returns
    // and for as long as that handler exists.
    auto byIdempotencyKey = std::make_shared<QHash<QString, QString>>();
    gateway.setMethod(QStringLiteral("session.create"), [&data, byIdempotencyKey](const SimRequest &request, auto &) {
        return createSession(data, *byIdempotencyKey, request.params);
    });
    gateway.setMethod(QStringLiteral("session.list"),
        [&data](const SimRequest &request, auto &) { return listSessions(data, request.params); });
    gateway.setMethod(QStringLiteral("model.options"), [&data](const SimRequest &request, auto &) {
        const SimSession *session = sessionOfRuntime(data, request.params[u"session_id"].string().value_or(QString()));
        if (!session)
            return invalidParams();
        JSONObject result{{QStringLiteral("providers"), data.modelProviders}};
        // While no model is set, both entries are left out rather than sent empty.
        if (!session->model.isEmpty()) {
            result.insert(QStringLiteral("provider"), session->provider);
            result.insert(QStringLiteral("model"), session->model);
        }
        return SimReply::success(result);
    });
    gateway.setMethod(QStringLiteral("config.set"),
        [&data](const SimRequest &request, auto &) { return setModel(data, request.params); });
    gateway.setMethod(QStringLiteral("session.stats"), [&data](const SimRequest &request, auto &) {
        const SimSession *session = sessionOfRuntime(data, request.params[u"session_id"].string().value_or(QString()));
        if (!session)
            return invalidParams();
        // Context use is derived from the message count alone: 10 messages are reported as 12000
        // tokens.
        return SimReply::success(JSONObject{{QStringLiteral("messages"), qint64(session->messages.size())},
            {QStringLiteral("context_tokens"), 1200 * qint64(session->messages.size())},
            {QStringLiteral("context_limit"), 200000}});
    });
}
