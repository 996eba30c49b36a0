#pragma once

#include "SimData.h"
#include "gateway/SimReply.h"
#include "gateway/SimRequest.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <variant>

class SimGateway;
class SimGatewayConnection;

// The scripted agent: answers "prompt.submit" by playing a scenario of gateway events on the
// connection that submitted, with chosen delays, and keeps each session's running state for
// "session.active_list", "session.steer" and "session.interrupt". Uploads ("image.attach_bytes",
// "file.attach") are kept as files of the session; a file is named in the prompt's text by the
// reference "file.attach" returns, and the pictures (the prompt's "attachments", or else those
// uploaded since the last prompt) are kept with the user's message under "attachments".
//
// A scenario is data (JSON):
//   {"match": "text the prompt contains" (optional: the first scenario without it is the default),
//    "submit": {"status": "started"} | {"error": {"code": 4001, "message": "…"} or any value} |
//              {"silence": true},
//    "steps": [ {"delay": ms, "event": {"type": "message.delta", "payload": {"text": "…"}}},
//               {"repeat": n, "batch": lines per frame, "event": {…}},
//               {"approval": {…payload…}} | {"secret": {"env_var": "…", "prompt": "…"}}
//                  (the scenario waits for the client's answer; "{answer}" in later texts is it),
//               {"drop": true} | {"close": true} | {"raw": "a line sent as is"} ]}
// "{prompt}" in any text of an event is the prompt's text. A "message.complete" event ends the
// run and appends the prompt and the turn to the session's messages: its tool calls with their
// reasoning and results, then the reply (see SimTurnRecord).
class SimAgent : public QObject
{
    Q_OBJECT

public:
    SimAgent(SimGateway &gateway, SimData &data);

    // How "session.steer" answers while a run is going: "queued" (the default), "rejected", or a
    // refusal code.
    void setSteerAnswer(std::variant<QString, qint64> answer);
    // The run of a session as "session.active_list" reports it ("idle" when none).
    QString status(const QString &runtimeID) const;
    // Marks a session as busy or idle without playing anything.
    void setStatus(const QString &runtimeID, const QString &status);

private:
    struct Run;

    SimReply submit(const SimRequest &request, SimGatewayConnection &connection);
    const JSONValue *scenarioFor(const QString &prompt) const;
    void play(std::shared_ptr<Run> run);
    void finish(const std::shared_ptr<Run> &run);

    SimGateway &m_gateway;
    SimData &m_data;
    QHash<QString, QString> m_status;
    QHash<QString, std::shared_ptr<Run>> m_runs;
    // Pictures uploaded for each runtime session and not yet taken by a prompt.
    QHash<QString, JSONArray> m_pendingImages;
    std::variant<QString, qint64> m_steerAnswer = QStringLiteral("queued");
};
