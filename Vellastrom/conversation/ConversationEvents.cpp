// Applying the events of a running turn: the streamed reply, status lines, usage, tools, and the
// approvals and secret requests the agent waits on.
#include "api/DashboardGateway.h"
#include "async/Detach.h"
#include "async/ResumeLater.h"
#include "conversation/Conversation.h"
#include "conversation/Failure.h"
#include "conversation/StatusLine.h"
#include "errors/JsonError.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

namespace {

// The member when it is JSON true or false.
std::optional<bool> boolMember(const JSONValue &json, QStringView key)
{
    const JSONValue &member = json[key];
    if (!member.isBool())
        return std::nullopt;
    return member.boolValue();
}

// Events after which the server's stored conversation has changed.
bool changesStoredConversation(const QString &name)
{
    // Streamed deltas and status events are left out, so they do not cause a history read each
    // time they arrive.
    static const QSet<QString> names{u"assistant.interim"_s, u"tool.completed"_s, u"tool.failed"_s,
        u"background.complete"_s, u"btw.complete"_s, u"subagent.complete"_s, u"error"_s};
    return names.contains(name);
}

} // namespace

// Dispatches one event by name to the member state it changes. Unknown names fall through without
// effect, apart from the run id, which is taken from any event that carries one.
void Conversation::handle(const ServerEvent &event)
{
    const JSONValue json = event.json();
    if (const auto run = json[u"run_id"].string()) {
        write(m_runID, *run, &Conversation::runIDChanged);
        write(m_hasSubmittedPrompt, true, &Conversation::hasSubmittedPromptChanged);
    }

    const QString &name = event.name;
    if (name == u"run.queued") {
        write(m_steeringNotice, u"Message queued behind the active response."_s, &Conversation::steeringNoticeChanged);
    } else if (name == u"assistant.delta") {
        m_replyStream.appendText(json[u"delta"].string().value_or(QString()));
        presentReply();
    } else if (name == u"assistant.reasoning.delta") {
        m_replyStream.appendReasoning(json[u"text"].string().value_or(QString()));
        presentReply();
    } else if (name == u"assistant.boundary") {
        sealReply(std::nullopt, false);
    } else if (name == u"assistant.interim") {
        // Without an already_streamed flag the text counts as not yet streamed.
        sealReply(json[u"text"].string(), boolMember(json, u"already_streamed").value_or(false));
    } else if (name == u"assistant.completed") {
        completeReply(json);
    } else if (name == u"session.usage") {
        const JSONValue &usage = json[u"usage"];
        // The counters may sit in a nested usage object or directly in the event.
        applyUsage(usage.isNull() ? json : usage);
    } else if (name == u"assistant.status") {
        write(m_status, json[u"text"].string().value_or(StatusLine::working()), &Conversation::statusChanged);
    } else if (name == u"tool.started") {
        startTool(json);
    } else if (name == u"tool.completed" || name == u"tool.failed") {
        applyToolEvent(json, name == u"tool.failed");
        write(m_status, StatusLine::working(), &Conversation::statusChanged);
    } else if (name == u"approval.request") {
        const PendingApproval approval = PendingApproval::fromEvent(json);
        // A repeated approval is not listed twice, but the status still returns to waiting for it.
        if (!m_approvals.contains(approval)) {
            m_approvals.append(approval);
            Q_EMIT approvalsChanged();
            refreshDerived();
        }
        write(m_status, StatusLine::waitingForApproval(), &Conversation::statusChanged);
    } else if (name == u"secret.request") {
        requestSecureInput(json);
    } else if (name == u"request.cancel") {
        cancelRequest(json);
    } else if (name == u"run.failed" || name == u"error" || name == u"run.interrupted") {
        // The error text wins over the message text, and the fixed sentence is used when neither
        // is a string.
        setError(
            json[u"error"].string().value_or(json[u"message"].string().value_or(u"The Voderi turn did not finish."_s)));
    } else if (name == u"run.cancelled") {
        write(m_status, u"Stopped"_s, &Conversation::statusChanged);
    }

    // This comes after the event has been applied. An event named error both sets the error and
    // reloads the history, while run.failed only sets the error.
    if (changesStoredConversation(name))
        reloadHistoryLater();
}

// Lets the reply stream settle the final text, then adds the result to the transcript if a turn is
// active. Usage is applied in either case.
void Conversation::completeReply(const JSONValue &json)
{
    const bool reused = boolMember(json, u"response_reused").value_or(false);
    m_completedReply
        = m_replyStream.complete(json[u"content"].textContent(), json[u"reasoning"].string().value_or(QString()),
            boolMember(json, u"response_previewed").value_or(false), reused);
    if (m_activeTurn && m_completedReply) {
        m_transcript.append(*m_completedReply, *m_activeTurn);
        flushPresentation();
        // A missing status counts as complete. A reused response is shown but does not raise the
        // count.
        if (json[u"status"].string().value_or(u"complete"_s) == u"complete" && !reused)
            write(m_completedReplyCount, m_completedReplyCount + 1, &Conversation::completedReplyCountChanged);
    }
    applyUsage(json[u"usage"]);
}

// Shows the tool in the status line even without an active turn, but records it only under the
// anchor of the active turn.
void Conversation::startTool(const JSONValue &json)
{
    const QString name = json[u"tool_name"].string().value_or(u"Tool"_s);
    write(m_status, u"Using "_s + name + u'…', &Conversation::statusChanged);
    if (!m_activeTurnAnchor)
        return;
    // The reference edits the stored list in place, and a turn without tools gets an empty list
    // here.
    QList<ToolActivity> &tools = m_toolsByTurn[*m_activeTurnAnchor];
    const std::optional<QString> id = json[u"id"].string() ? json[u"id"].string() : json[u"tool_call_id"].string();
    // A start repeated with the same call id is dropped. Starts without an id cannot be told
    // apart, so each adds an entry.
    if (id && std::any_of(tools.cbegin(), tools.cend(), [&](const ToolActivity &tool) { return tool.callID == id; }))
        return;
    // Without a call id the entry gets a fresh UUID as its own id, while its callID stays empty so
    // that applyToolEvent can still match it by name.
    tools.append(ToolActivity(id.value_or(newUuidText()), id, name, json[u"preview"].string().value_or(QString()),
        std::nullopt, false, false, json[u"args"]));
    regroup();
}

// Marks a tool of the active turn as finished. It looks for the entry by call id first, then for a
// running tool of the same name, and adds a new entry if both fail.
void Conversation::applyToolEvent(const JSONValue &json, bool failed)
{
    if (!m_activeTurnAnchor)
        return;
    const std::optional<QString> callID = json[u"id"].string() ? json[u"id"].string() : json[u"tool_call_id"].string();
    const QString name = json[u"tool_name"].string().value_or(u"Tool"_s);
    // Works on a copy, which is stored back at the end before regrouping.
    QList<ToolActivity> tools = m_toolsByTurn.value(*m_activeTurnAnchor);

    // The end iterator stands for "not found yet" through the next three steps.
    auto chosen = tools.end();
    if (callID)
        chosen
            = std::find_if(tools.begin(), tools.end(), [&](const ToolActivity &tool) { return tool.callID == callID; });
    if (chosen == tools.end()) {
        // Searches from the newest entry back. An event with an id may only take an entry that has
        // none: with call id "b", a running tool of the same name with id "a" is passed over,
        // since it belongs to another call.
        const auto running = std::find_if(tools.rbegin(), tools.rend(),
            [&](const ToolActivity &tool) { return !tool.finished && tool.name == name && (!callID || !tool.callID); });
        if (running != tools.rend())
            chosen = std::prev(running.base());
    }
    if (chosen == tools.end()) {
        // The end of a tool can arrive without a recorded start, and it still gets an entry.
        tools.append(ToolActivity(
            callID.value_or(newUuidText()), callID, name, QString(), std::nullopt, false, false, JSONValue()));
        // Appending may move the list's storage, so the iterator is taken afresh.
        chosen = std::prev(tools.end());
    }

    chosen->finished = true;
    // Arguments recorded at the start are kept when the finishing event brings none.
    if (const JSONValue &args = json[u"args"]; !args.isNull())
        chosen->input = args;
    const QString status = json[u"status"].string().value_or(QString());
    chosen->failed
        = failed || boolMember(json, u"is_error").value_or(false) || status == u"error" || status == u"failed";
    if (const JSONValue &result = json[u"result"]; !result.isNull()) {
        // A string result is kept as it is, without JSON quotes. Anything else is stored as its
        // JSON text, or as no result if it cannot be written.
        if (const auto text = result.string()) {
            chosen->result = *text;
        } else {
            try {
                chosen->result = QString::fromUtf8(result.toJson());
            } catch (const JsonError &) {
                chosen->result.reset();
            }
        }
    }
    m_toolsByTurn.insert(*m_activeTurnAnchor, tools);
    regroup();
}

// Queues a secret request for the user. Requests without an id, or that cannot be parsed, are
// dropped without an error.
void Conversation::requestSecureInput(const JSONValue &json)
{
    const auto requestID = json[u"request_id"].string();
    if (!requestID)
        return;
    std::optional<SecureInputRequest> request;
    try {
        request = SecureInputRequest::fromRequest(*requestID, json);
    } catch (const VoderiError &) {
        return;
    }
    // A secret asked for another session must never be shown or answered from this chat.
    if (!isOwnSession(request->sessionID))
        return;
    // A request already pending under the same id is ignored, so a repeated event does not ask
    // twice.
    if (std::any_of(m_secureInputs.cbegin(), m_secureInputs.cend(),
            [&](const SecureInputRequest &pending) { return pending.id == request->id; }))
        return;
    QList<SecureInputRequest> requests = m_secureInputs;
    requests.append(*request);
    setSecureInputs(std::move(requests));
    write(m_status, StatusLine::waitingForSecureInput(), &Conversation::statusChanged);
}

// A session counts as this chat's own under the chat's id, the runtime id of the current activity,
// or the runtime id of the gateway cached for this profile and chat. The last covers the time when
// no activity is known.
bool Conversation::isOwnSession(const QString &sessionID) const
{
    if (sessionID == m_id || (m_activity && sessionID == m_activity->runtimeID))
        return true;
    if (!m_client.server())
        return false;
    const auto gateway = m_client.server()->cachedGateway(m_client.profile().id, m_id);
    return gateway && gateway->runtimeID() == sessionID;
}

// Withdraws a pending secret request by its id. Cancellations for other methods are ignored.
void Conversation::cancelRequest(const JSONValue &json)
{
    if (json[u"method"].string() != u"secret")
        return;
    const auto id = json[u"id"].string();
    if (!id)
        return;
    QList<SecureInputRequest> requests = m_secureInputs;
    requests.removeIf([&](const SecureInputRequest &request) { return request.id == *id; });
    setSecureInputs(std::move(requests));
    // The status changes only once no secret request is left. With one approval still open it goes
    // back to waiting for approval, otherwise to working.
    if (m_secureInputs.isEmpty())
        write(m_status, m_approvals.isEmpty() ? StatusLine::working() : StatusLine::waitingForApproval(),
            &Conversation::statusChanged);
}

// Starts the reload detached, so handling an event never waits for the server.
void Conversation::reloadHistoryLater()
{
    detach(reloadHistory(lifetime()), Failure::report);
}

QCoro::Task<void> Conversation::reloadHistory(CancellationToken alive)
{
    // Suspending first lets the current event be handled to its end before the history is
    // refreshed.
    co_await NextLoopTurn{};
    // The conversation may have ended during the wait, so this check must come before any member
    // is used.
    if (alive.isCancelled())
        co_return;
    try {
        co_await refreshHistory(alive);
    } catch (...) {
        // The polling reports history failures.
    }
}
