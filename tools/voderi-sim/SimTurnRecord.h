#pragma once

#include "model/JSONValue.h"

// What one played turn leaves in the session's history, gathered from the events it streamed: the
// assistant messages that made tool calls, with the reasoning that came before them, the tools'
// results, and the final reply. Stored in the shapes a Voderi server keeps, so that a client that
// reloads the history sees the turn it watched stream.
class SimTurnRecord
{
public:
    // Takes note of one event ("type" and "payload") sent to the client.
    void record(const QString &type, const JSONValue &payload);

    // The turn's messages after the user's prompt: the tool calls and results in the order they
    // ran, then the reply. Ids are made from the given number; every message gets the timestamp.
    JSONArray messages(const QString &number, const QString &reply, double timestamp) const;

private:
    struct Call
    {
        QString id;
        QString name;
        JSONValue arguments;
    };
    struct Result
    {
        QString callID;
        QString name;
        QString content;
        bool failed = false;
    };
    // One model step that called tools, and the results that answered it.
    struct Step
    {
        QString reasoning;
        QList<Call> calls;
        QList<Result> results;
    };

    void startTool(const JSONValue &payload);
    void finishTool(const JSONValue &payload, bool failed);
    Step &stepForCall();
    QString callID(const JSONValue &payload);

    QList<Step> m_steps;
    // Reasoning not yet attached to a step: it goes with the next tool call or with the reply.
    QString m_reasoning;
    QString m_finalReasoning;
    int m_unnamedCalls = 0;
};
