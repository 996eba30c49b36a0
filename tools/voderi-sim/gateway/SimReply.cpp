/*
 * Builds the replies that method handlers return; the factories set kind and value without a
 * delay, and after() returns a delayed copy, leaving the reply it is called on unchanged.
 */
#include "SimReply.h"

SimReply SimReply::success(JSONValue result)
{
    return SimReply{Kind::result, std::move(result), {}};
}

SimReply SimReply::failure(qint64 code, QString message)
{
    return failureValue(JSONObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), std::move(message)}});
}

SimReply SimReply::failureValue(JSONValue error)
{
    return SimReply{Kind::error, std::move(error), {}};
}

SimReply SimReply::silence()
{
    return SimReply{};
}

SimReply SimReply::after(std::chrono::milliseconds wait) const
{
    SimReply delayed = *this;
    delayed.delay = wait;
    return delayed;
}
