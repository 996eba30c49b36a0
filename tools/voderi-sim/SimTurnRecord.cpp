/*
 * Folds the events of a turn into model steps and writes the steps out as history messages.
 * record() sorts events by type: streamed reasoning gathers in m_reasoning until a tool call or
 * the reply takes it, calls and results go into m_steps, and the reasoning of the completed
 * message is kept apart in m_finalReasoning. Events must be recorded in the order they were
 * streamed, since the borders between steps follow from that order. messages() only reads this
 * state.
 */
#include "SimTurnRecord.h"

namespace {

// A result as the client shows it: text as it is, anything else as its JSON.
QString resultText(const JSONValue &result)
{
    // Text is taken first because its JSON form would add quotes and escapes.
    if (const auto text = result.string())
        return *text;
    if (result.isNull())
        return QString();
    return QString::fromUtf8(result.toJson());
}

} // namespace

void SimTurnRecord::record(const QString &type, const JSONValue &payload)
{
    if (type == u"thinking.delta" || type == u"reasoning.delta")
        m_reasoning += payload[u"text"].string().value_or(QString());
    else if (type == u"tool.start")
        startTool(payload);
    else if (type == u"tool.complete" || type == u"tool.failed")
        finishTool(payload, type == u"tool.failed");
    else if (type == u"message.complete")
        m_finalReasoning = payload[u"reasoning"].string().value_or(QString());
}

QString SimTurnRecord::callID(const JSONValue &payload)
{
    // "id" wins over "tool_id". A payload with neither uses up a number ("call-1", then "call-2"),
    // so this must run only once for each event.
    if (const auto id = payload[u"id"].string())
        return *id;
    if (const auto id = payload[u"tool_id"].string())
        return *id;
    return QStringLiteral("call-") + QString::number(++m_unnamedCalls);
}

// A call made after results of the previous step came back belongs to a new model step.
SimTurnRecord::Step &SimTurnRecord::stepForCall()
{
    // Start A, start B gives one step with two calls; start A, finish A, start B gives two steps.
    // Pending reasoning opens a step as well, because a step holds only the reasoning that came
    // before its calls.
    if (m_steps.isEmpty() || !m_steps.constLast().results.isEmpty() || !m_reasoning.isEmpty()) {
        m_steps.append(Step{m_reasoning, {}, {}});
        // Cleared because the step owns it now; otherwise messages() would repeat it in the reply.
        m_reasoning.clear();
    }
    return m_steps.last();
}

void SimTurnRecord::startTool(const JSONValue &payload)
{
    const QString id = callID(payload);
    const QString name = payload[u"name"].string().value_or(QStringLiteral("tool"));
    stepForCall().calls.append(Call{id, name, payload[u"args"]});
}

void SimTurnRecord::finishTool(const JSONValue &payload, bool failed)
{
    const QString id = callID(payload);
    const QString name = payload[u"name"].string().value_or(QStringLiteral("tool"));
    const QString status = payload[u"status"].string().value_or(QString());
    const bool isError = failed || payload[u"is_error"].boolValue() || status == u"error" || status == u"failed";
    // A result whose start was never streamed still answers a call of its own.
    Step *owner = nullptr;
    // The search runs on after a match, so when steps share a call id the result goes to the
    // latest one.
    for (Step &step : m_steps) {
        for (const Call &call : std::as_const(step.calls)) {
            if (call.id == id)
                owner = &step;
        }
    }
    if (!owner) {
        Step &step = stepForCall();
        step.calls.append(Call{id, name, payload[u"args"]});
        owner = &step;
    }
    owner->results.append(Result{id, name, resultText(payload[u"result"]), isError});
}

JSONArray SimTurnRecord::messages(const QString &number, const QString &reply, double timestamp) const
{
    JSONArray stored;
    for (qsizetype s = 0; s < m_steps.size(); ++s) {
        const Step &step = m_steps[s];
        JSONArray calls;
        for (const Call &call : step.calls) {
            // Arguments are stored as JSON text inside a string, with "{}" standing in for missing
            // ones.
            const QString arguments
                = call.arguments.isNull() ? QStringLiteral("{}") : QString::fromUtf8(call.arguments.toJson());
            calls.append(
                JSONObject{{QStringLiteral("id"), call.id}, {QStringLiteral("type"), QStringLiteral("function")},
                    {QStringLiteral("function"),
                        JSONObject{{QStringLiteral("name"), call.name}, {QStringLiteral("arguments"), arguments}}}});
        }
        // For number "7" the first step is "a7-0", its results are "a7-0-r0" and "a7-0-r1", and
        // the reply is "a7".
        const QString stepID = QStringLiteral("a") + number + QStringLiteral("-") + QString::number(s);
        stored.append(JSONObject{{QStringLiteral("id"), stepID}, {QStringLiteral("role"), QStringLiteral("assistant")},
            {QStringLiteral("content"), QString()}, {QStringLiteral("reasoning"), step.reasoning},
            {QStringLiteral("tool_calls"), calls}, {QStringLiteral("timestamp"), timestamp}});
        for (qsizetype r = 0; r < step.results.size(); ++r) {
            const Result &result = step.results[r];
            stored.append(JSONObject{{QStringLiteral("id"), stepID + QStringLiteral("-r") + QString::number(r)},
                {QStringLiteral("role"), QStringLiteral("tool")}, {QStringLiteral("tool_call_id"), result.callID},
                {QStringLiteral("tool_name"), result.name}, {QStringLiteral("content"), result.content},
                {QStringLiteral("is_error"), result.failed}, {QStringLiteral("timestamp"), timestamp}});
        }
    }
    JSONObject answer{{QStringLiteral("id"), QStringLiteral("a") + number},
        {QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), reply},
        {QStringLiteral("timestamp"), timestamp}};
    // Reasoning streamed since the last step wins. The completed message's own reasoning serves
    // only when none is pending, for instance when a tool call took it all.
    const QString reasoning = m_reasoning.isEmpty() ? m_finalReasoning : m_reasoning;
    if (!reasoning.isEmpty())
        answer.insert(QStringLiteral("reasoning"), reasoning);
    stored.append(answer);
    return stored;
}
