/*
 * Plays scripted runs over gateway connections. A submission picks a scenario, builds a shared
 * Run, marks the session working and schedules play(), which walks the steps and returns whenever
 * one has to wait; a timer or the client's answer calls it again. finish() ends the run, frees the
 * session and writes the turn into its messages. The status kept per runtime id decides whether a
 * prompt may start a run or a steer is accepted. Timers hold the Run by shared pointer, so it
 * stays valid after leaving m_runs.
 */
#include "SimAgent.h"

#include "SimChatMethods.h"
#include "SimTurnRecord.h"
#include "gateway/SimGateway.h"
#include "gateway/SimGatewayConnection.h"

#include <QDateTime>
#include <QTimer>

using namespace Qt::StringLiterals;

// The state of one playback, owned jointly by m_runs, pending timers and the answer handler. What
// play() needs in order to resume is kept here, because its local variables are gone after each
// wait.
struct SimAgent::Run
{
    // Turns null when the connection object is destroyed, so it must be tested again after each
    // return to the event loop.
    QPointer<SimGatewayConnection> connection;
    QString runtimeID;
    QString prompt;
    // The pictures the prompt carried: kept with the user's message.
    JSONArray images;
    // play() replaces an entry here to mark its delay as taken.
    JSONArray steps;
    // Index of the step to run next. It stays on a step whose delay is still running.
    qsizetype next = 0;
    QString answer;
    // Grows with each "message.delta"; the text of "message.complete", if it has one, replaces it.
    QString reply;
    SimTurnRecord record;
    // Set by finish() and not cleared again, so a timer that fires late finds nothing left to
    // play.
    bool ended = false;
    QMetaObject::Connection answerWatch;
};

namespace {

// The prompt goes in first, so an "{answer}" inside the prompt is filled as well: with prompt "say
// {answer}" and answer "yes", "{prompt}!" becomes "say yes!".
QString substituted(QString text, const QString &prompt, const QString &answer)
{
    return text.replace(QLatin1String("{prompt}"), prompt).replace(QLatin1String("{answer}"), answer);
}

// Puts the prompt and the latest answer into every text of a value.
JSONValue substituted(const JSONValue &value, const QString &prompt, const QString &answer)
{
    if (const auto text = value.string())
        return substituted(*text, prompt, answer);
    if (value.isArray()) {
        JSONArray elements;
        for (const JSONValue &element : value.array())
            elements.append(substituted(element, prompt, answer));
        return elements;
    }
    if (value.isObject()) {
        JSONObject members;
        // Keys are kept as written; only the values are filled in.
        for (const auto &member : value.object())
            members.insert(member.key, substituted(member.value, prompt, answer));
        return members;
    }
    return value;
}

// Judges by the ending of the name alone, ignoring case and content. A name with no known ending,
// such as the default "image", counts as JPEG.
QString imageType(const QString &name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (lower.endsWith(QLatin1String(".gif")))
        return QStringLiteral("image/gif");
    if (lower.endsWith(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

} // namespace

// The handlers capture this object, so it must live for as long as the gateway can call them.
SimAgent::SimAgent(SimGateway &gateway, SimData &data)
    : m_gateway(gateway)
    , m_data(data)
{
    m_gateway.setMethod(QStringLiteral("prompt.submit"),
        [this](const SimRequest &request, SimGatewayConnection &connection) { return submit(request, connection); });
    m_gateway.setMethod(QStringLiteral("session.active_list"), [this](const SimRequest &request, auto &) {
        const QString current = request.params[u"current_session_id"].string().value_or(QString());
        JSONArray sessions;
        // Other sessions are listed only while busy. The current one is skipped here and added
        // after the loop whatever its status, so it appears exactly once: with A current and idle
        // and B working, the list is B, then A.
        for (auto it = m_status.cbegin(); it != m_status.cend(); ++it) {
            if (it.key() != current && it.value() != u"idle")
                sessions.append(JSONObject{{QStringLiteral("id"), it.key()}, {QStringLiteral("status"), it.value()}});
        }
        sessions.append(JSONObject{{QStringLiteral("id"), current}, {QStringLiteral("status"), status(current)}});
        return SimReply::success(JSONObject{{QStringLiteral("sessions"), sessions}});
    });
    m_gateway.setMethod(QStringLiteral("session.steer"), [this](const SimRequest &request, auto &) {
        const QString runtime = request.params[u"session_id"].string().value_or(QString());
        // An idle session has nothing to steer, so it is rejected before the configured answer is
        // looked at.
        if (status(runtime) == u"idle")
            return SimReply::success(JSONObject{{QStringLiteral("status"), QStringLiteral("rejected")}});
        // A number in the variant is sent as an error code, a string as the status of a successful
        // reply.
        if (const auto *code = std::get_if<qint64>(&m_steerAnswer))
            return SimReply::failure(*code, QStringLiteral("Steering is not available"));
        return SimReply::success(JSONObject{{QStringLiteral("status"), std::get<QString>(m_steerAnswer)}});
    });
    m_gateway.setMethod(QStringLiteral("session.interrupt"), [this](const SimRequest &request, auto &) {
        const QString runtime = request.params[u"session_id"].string().value_or(QString());
        if (const auto run = m_runs.value(runtime); run && !run->ended && run->connection) {
            // Ending the run before its closing events are sent stores the partial reply and keeps
            // a pending timer from playing further steps.
            finish(run);
            // The stop is answered first; then the run ends as cancelled, with the reply as it stood.
            QTimer::singleShot(0, this, [run] {
                // The connection may have been destroyed since the timer was set.
                if (!run->connection)
                    return;
                run->connection->sendEvent(JSONObject{
                    {u"type"_s, u"run.cancelled"_s}, {u"session_id"_s, run->runtimeID}, {u"payload"_s, JSONObject()}});
                run->connection->sendEvent(
                    JSONObject{{u"type"_s, u"message.complete"_s}, {u"session_id"_s, run->runtimeID},
                        {u"payload"_s, JSONObject{{u"text"_s, run->reply}, {u"status"_s, u"interrupted"_s}}}});
            });
        }
        // Done even when no run was found, which also clears a busy status placed through
        // setStatus() alone.
        setStatus(runtime, QStringLiteral("idle"));
        return SimReply::success(JSONObject{{QStringLiteral("interrupted"), true}});
    });
    m_gateway.setMethod(QStringLiteral("image.attach_bytes"), [this](const SimRequest &request, auto &) {
        const QString name = request.params[u"filename"].string().value_or(QStringLiteral("image"));
        // Missing content gives an empty file, and fromBase64() skips characters outside its
        // alphabet instead of failing.
        const QByteArray bytes
            = QByteArray::fromBase64(request.params[u"content_base64"].string().value_or(QString()).toLatin1());
        const QString path = QStringLiteral("/uploads/") + name;
        m_data.files.insert(path, {imageType(name), bytes});
        // A runtime that takes no pictures with the prompt gives the next prompt those uploaded.
        m_pendingImages[request.params[u"session_id"].string().value_or(QString())].append(
            JSONObject{{u"path"_s, path}, {u"mime"_s, imageType(name)}, {u"name"_s, name}});
        return SimReply::success(JSONObject{{QStringLiteral("attached"), true}, {QStringLiteral("path"), path},
            {QStringLiteral("mime"), imageType(name)}});
    });
    m_gateway.setMethod(QStringLiteral("file.attach"), [this](const SimRequest &request, auto &) {
        const QString name = request.params[u"name"].string().value_or(QStringLiteral("file"));
        const QString dataURL = request.params[u"data_url"].string().value_or(QString());
        const qsizetype comma = dataURL.indexOf(u',');
        if (!dataURL.startsWith(QLatin1String("data:")) || comma < 0)
            return SimReply::failure(-32602, QStringLiteral("Invalid params"));
        // Starts behind the five characters of "data:" and cuts off parameters:
        // "data:text/plain;base64,SGk=" gives "text/plain", and the part after the comma decodes
        // to "Hi".
        const QString mime = dataURL.mid(5, comma - 5).section(u';', 0, 0);
        const QString path = QStringLiteral("/uploads/") + name;
        m_data.files.insert(path, {mime, QByteArray::fromBase64(dataURL.mid(comma + 1).toLatin1())});
        return SimReply::success(JSONObject{
            {QStringLiteral("attached"), true}, {QStringLiteral("ref_text"), QStringLiteral("@file:") + path}});
    });
}

void SimAgent::setSteerAnswer(std::variant<QString, qint64> answer)
{
    m_steerAnswer = std::move(answer);
}

QString SimAgent::status(const QString &runtimeID) const
{
    return m_status.value(runtimeID, QStringLiteral("idle"));
}

void SimAgent::setStatus(const QString &runtimeID, const QString &status)
{
    m_status.insert(runtimeID, status);
}

// The first scenario whose text occurs in the prompt wins, with case respected. One without a text
// is only remembered, so a default at the head of the list does not hide later matches. The result
// is null when neither kind exists; otherwise it points into m_data.scenarios and must not be kept
// across changes to that list.
const JSONValue *SimAgent::scenarioFor(const QString &prompt) const
{
    const JSONValue *fallback = nullptr;
    for (const JSONValue &scenario : m_data.scenarios) {
        const auto match = scenario[u"match"].string();
        if (match && prompt.contains(*match))
            return &scenario;
        if (!match && !fallback)
            fallback = &scenario;
    }
    return fallback;
}

// Refusals and scripted silence return before a Run is made, so they leave the status and the
// uploaded pictures untouched for the next prompt.
SimReply SimAgent::submit(const SimRequest &request, SimGatewayConnection &connection)
{
    const QString runtime = request.params[u"session_id"].string().value_or(QString());
    const QString prompt = request.params[u"text"].string().value_or(QString());
    if (!SimChatMethods::sessionOfRuntime(m_data, runtime))
        return SimReply::failure(4004, QStringLiteral("Unknown session"));
    // A prompt sent while the session is busy is answered "queued" and starts no run.
    if (status(runtime) != u"idle")
        return SimReply::success(JSONObject{{QStringLiteral("status"), QStringLiteral("queued")}});
    const JSONValue *scenario = scenarioFor(prompt);
    if (!scenario)
        return SimReply::failure(4000, QStringLiteral("No scenario for this prompt"));
    const JSONValue &answer = (*scenario)[u"submit"];
    if (answer[u"silence"].boolValue())
        return SimReply::silence();
    // The test is for the key, so whatever value stands under "error" is passed on as the failure.
    if (answer.object().contains(u"error"))
        return SimReply::failureValue(answer[u"error"]);

    auto run = std::make_shared<Run>();
    run->connection = &connection;
    run->runtimeID = runtime;
    run->prompt = prompt;
    // Taken out even when the request brings its own attachments, so these uploads cannot turn up
    // in a later prompt.
    const JSONArray pending = m_pendingImages.take(runtime);
    // An attachments array in the request wins even when it is empty; the uploads count only when
    // there is no array.
    run->images = request.params[u"attachments"].isArray() ? request.params[u"attachments"].array() : pending;
    run->steps = (*scenario)[u"steps"].array();
    // Registered before playback begins, so an interrupt can find the run from its first step on.
    m_runs.insert(runtime, run);
    setStatus(runtime, QStringLiteral("working"));
    // The reply to the submission goes out first; the run starts on the next turn of the loop.
    QTimer::singleShot(0, this, [this, run] { play(run); });
    return SimReply::success(
        JSONObject{{QStringLiteral("status"), answer[u"status"].string().value_or(QStringLiteral("started"))}});
}

// Runs steps until the script ends, the run ends or a step must wait. Waiting means returning with
// the position saved in the run; the later call goes on from there.
void SimAgent::play(std::shared_ptr<Run> run)
{
    while (!run->ended && run->next < run->steps.size()) {
        // Tested before each step because the client may have left during a wait. The run then
        // ends with the reply gathered so far.
        if (!run->connection || !run->connection->isOpen()) {
            finish(run);
            return;
        }
        const JSONValue step = run->steps[run->next];
        // A delay is taken once, before its step runs.
        if (const auto delay = step[u"delay"].number(); delay && *delay > 0 && !step[u"delayed"].boolValue()) {
            // The step is marked and the index left alone, so the next visit passes this branch. A
            // step with delay 50 is seen once to start the timer and again 50 ms later to be
            // carried out.
            JSONObject delayed = step.object();
            delayed.insert(QStringLiteral("delayed"), true);
            run->steps[run->next] = delayed;
            QTimer::singleShot(int(*delay), this, [this, run] { play(run); });
            return;
        }
        // Advanced before the step acts, so that play() called from the answer handler goes on
        // with the following step instead of asking the same question again.
        ++run->next;
        SimGatewayConnection &connection = *run->connection;
        if (step[u"drop"].boolValue()) {
            connection.drop();
            finish(run);
            return;
        }
        if (step[u"close"].boolValue()) {
            connection.close();
            finish(run);
            return;
        }
        // Sent without substitution or a session id, and left out of both the record and the
        // reply.
        if (const auto raw = step[u"raw"].string()) {
            connection.sendText(*raw);
            continue;
        }
        if (step[u"approval"].isObject() || step[u"secret"].isObject()) {
            const bool approval = step[u"approval"].isObject();
            // The index has already moved on, so a question in the first step gets the number 1,
            // as in "approval-1". Questions within a run therefore have different ids.
            const QString id
                = (approval ? QStringLiteral("approval-") : QStringLiteral("secret-")) + QString::number(run->next);
            const JSONValue waitedID(id);
            // Connected before the question is sent, so that even an immediate answer is heard.
            run->answerWatch = QObject::connect(&connection, &SimGatewayConnection::messageReceived, this,
                [this, run, waitedID, approval](const JSONValue &message) {
                    // Other traffic on the connection arrives here too. A message with a method is
                    // a request of the client's own, even if its id happens to be the same.
                    if (message[u"id"] != waitedID || message.object().contains(u"method"))
                        return;
                    // Must come before play(), which may reach another question and store a new
                    // connection in answerWatch; disconnecting afterwards would cut off that one.
                    // It also keeps a repeated answer from advancing the run twice.
                    QObject::disconnect(run->answerWatch);
                    const JSONValue &result = message[u"result"];
                    // An approval is answered in "choice", a secret in "value". An answer without
                    // that text counts as empty, and the run goes on.
                    run->answer = (approval ? result[u"choice"] : result[u"value"]).string().value_or(QString());
                    play(run);
                });
            if (approval) {
                JSONObject payload = substituted(step[u"approval"], run->prompt, run->answer).object();
                payload.insert(QStringLiteral("request_id"), id);
                connection.sendApproval(waitedID,
                    JSONObject{{QStringLiteral("session_id"), run->runtimeID}, {QStringLiteral("payload"), payload}});
            } else {
                JSONObject params = step[u"secret"].object();
                params.insert(QStringLiteral("session_id"), run->runtimeID);
                connection.sendSecret(waitedID, params);
            }
            // The handler connected above resumes the run.
            return;
        }
        // Filled in when the step is reached, so "{answer}" is empty before the first question and
        // afterwards holds the latest answer.
        JSONObject event = substituted(step[u"event"], run->prompt, run->answer).object();
        event.insert(QStringLiteral("session_id"), run->runtimeID);
        const QString type = event.value(u"type").string().value_or(QString());
        const JSONValue &payload = event.value(u"payload");
        // Gathered as it is sent, so an interrupted run can still store and report the text so
        // far.
        if (type == u"message.delta")
            run->reply += payload[u"text"].string().value_or(QString());
        run->record.record(type, payload);
        const qint64 repeat = qint64(step[u"repeat"].number().value_or(1));
        if (repeat > 1) {
            // Serialized once, and the same bytes are used for each copy.
            const QByteArray line = JSONValue(
                JSONObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                    {QStringLiteral("method"), QStringLiteral("event")},
                    {QStringLiteral("params"),
                        event}}).toJson();
            // At least 1, since a batch of zero would keep the loop below from ever advancing.
            const qint64 batch = qMax<qint64>(1, qint64(step[u"batch"].number().value_or(1)));
            // The last batch is cut to what remains: repeat 10 with batch 4 sends 4, 4 and 2
            // lines.
            for (qint64 sent = 0; sent < repeat; sent += batch)
                connection.sendLines(QList<QByteArray>(qsizetype(qMin(batch, repeat - sent)), line));
            continue;
        }
        connection.sendEvent(event);
        if (type == u"message.complete") {
            // The final text takes precedence over the gathered deltas, which stand when it is
            // absent.
            if (const auto text = payload[u"text"].string())
                run->reply = *text;
            finish(run);
            return;
        }
    }
    // A script that runs out without "message.complete" ends here, so the session does not stay
    // busy.
    if (!run->ended && run->next >= run->steps.size())
        finish(run);
}

// Both play() and an interrupt can end a run. The ended flag makes a second call do nothing, so
// the turn is stored once.
void SimAgent::finish(const std::shared_ptr<Run> &run)
{
    if (run->ended)
        return;
    run->ended = true;
    // An answer still awaited is no longer listened for, which also releases the handler's hold on
    // the run.
    QObject::disconnect(run->answerWatch);
    setStatus(run->runtimeID, QStringLiteral("idle"));
    // The entry may belong to a newer run of the same session, which has to stay registered.
    if (m_runs.value(run->runtimeID) == run)
        m_runs.remove(run->runtimeID);
    SimSession *session = SimChatMethods::sessionOfRuntime(m_data, run->runtimeID);
    // Without its session the turn has nowhere to go, but the run has been ended and unregistered
    // all the same.
    if (!session)
        return;
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // Counted before anything is appended: in a session with four messages the prompt gets the id
    // "u4", and the record is given the same number.
    const QString number = QString::number(session->messages.size());
    JSONObject prompt{{QStringLiteral("id"), QStringLiteral("u") + number},
        {QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), run->prompt},
        {QStringLiteral("timestamp"), now}};
    // Files are named in the prompt's text; pictures stand beside it.
    if (!run->images.isEmpty())
        prompt.insert(u"attachments"_s, run->images);
    session->messages.append(prompt);
    // The prompt is already in place, so the turn follows it in reading order.
    for (const JSONValue &message : run->record.messages(number, run->reply, now))
        session->messages.append(message);
    session->lastActive = now;
}
