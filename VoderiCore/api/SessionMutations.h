#pragma once

#include "async/CancellationToken.h"
#include "async/SharedTask.h"
#include "model/JSONValue.h"
#include "model/QueryItem.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <memory>
#include <optional>
#include <variant>

class DashboardServer;

// Renames, archives and deletes saved chats with fenced writes: each edit first reads a snapshot
// of the session's runtime revision and generation and sends them back with a request id, so the
// server applies it only to the state the client saw and can recognise a repeat. While an
// outcome is uncertain the snapshot identity is kept, so repeating the edit repeats the request.
// One per DashboardServer.
class SessionMutations
{
public:
    struct Intent
    {
        QString profile;
        QString sessionID;
        // A rename.
        std::optional<QString> title;
        // An archive or unarchive. Neither: a deletion.
        std::optional<bool> archived;

        friend bool operator==(const Intent &, const Intent &) = default;
    };

    struct Identity
    {
        QString requestID;
        qint64 revision = 0;
        qint64 generation = 0;

        // Reads the fence values of an existing session and makes a new request id.
        static Identity fromSnapshot(const JSONValue &snapshot);
        // "request_id", "expected_revision", "expected_generation".
        JSONObject body() const;
        QueryItems queryItems() const;
    };
    // The session does not exist on the server.
    struct Absent
    {
    };
    // The server has no snapshot endpoint: only a rename may be written, without fence values.
    struct Legacy
    {
    };
    using Preparation = std::variant<Identity, Absent, Legacy>;

    // Throws VoderiError invalidResponse for a snapshot of the wrong shape or another session.
    static Preparation readSnapshot(const JSONValue &snapshot, const QString &sessionID);
    // A whole number from 0 to 2^53 - 1; anything else throws invalidResponse.
    static qint64 fenceValue(const JSONValue &value);
    // Whether a write failure's message names a definitive rejection, after which a repeat must
    // read a new snapshot.
    static bool discardsPreparation(const QString &message);

    // Runs the edit once per in-flight period: an equal edit already running is joined, and
    // every caller receives its outcome. Only cancelAll() stops a running edit.
    QCoro::Task<void> run(Intent intent, std::shared_ptr<DashboardServer> server, CancellationToken token = {});
    // Forgets the kept snapshots of every edit of the intent's session.
    void invalidate(const Intent &intent);
    void cancelAll();

private:
    QCoro::Task<void> perform(Intent intent, std::shared_ptr<DashboardServer> server, CancellationToken token);
    static QCoro::Task<Preparation> prepare(
        Intent intent, std::shared_ptr<DashboardServer> server, CancellationToken token);
    void forgetPreparation(const Intent &intent, const SharedTask<Preparation> &task);

    QHash<Intent, SharedTask<Preparation>> m_prepared;
    QHash<Intent, SharedTask<void>> m_inFlight;
};

size_t qHash(const SessionMutations::Intent &intent, size_t seed = 0);
