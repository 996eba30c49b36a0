#pragma once

#include <QByteArray>

// A misbehaviour injected into the simulator's next replies. A WebSocket upgrade takes
// `unanswered`; any other fault closes it unanswered.
struct SimFault
{
    enum class Kind {
        // 401 with a "detail".
        unauthorized,
        // 200 with an HTML sign-in page.
        htmlLogin,
        // A redirect to `location`.
        redirect,
        // The normal reply, `delayMs` later.
        delay,
        // The connection closes without a reply.
        drop,
        // The request is served, then the connection closes before the reply: the client cannot
        // tell that it took effect.
        lostReply,
        // `status` with `body` (application/json).
        status,
        // No reply ever; the connection stays open.
        unanswered,
    };

    Kind kind = Kind::status;
    int status = 500;
    QByteArray body;
    QByteArray location;
    int delayMs = 0;

    static SimFault make(Kind kind)
    {
        SimFault fault;
        fault.kind = kind;
        return fault;
    }
    static SimFault unauthorized() { return make(Kind::unauthorized); }
    static SimFault htmlLogin() { return make(Kind::htmlLogin); }
    static SimFault drop() { return make(Kind::drop); }
    static SimFault lostReply() { return make(Kind::lostReply); }
    static SimFault unanswered() { return make(Kind::unanswered); }
    static SimFault redirect(QByteArray location)
    {
        SimFault fault = make(Kind::redirect);
        fault.location = std::move(location);
        return fault;
    }
    static SimFault delay(int ms)
    {
        SimFault fault = make(Kind::delay);
        fault.delayMs = ms;
        return fault;
    }
    static SimFault withStatus(int status, QByteArray body = {})
    {
        SimFault fault = make(Kind::status);
        fault.status = status;
        fault.body = std::move(body);
        return fault;
    }
};
