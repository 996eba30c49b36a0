/*
 * Maps state words to the State enum and back, and looks up one runtime session's state in a
 * reply, where a missing session, a missing status and an unknown word come out as nullopt.
 */
#include "SessionActivity.h"

std::optional<SessionActivity::State> SessionActivity::stateFromText(QStringView text)
{
    if (text == u"idle")
        return State::idle;
    if (text == u"working")
        return State::working;
    if (text == u"waiting")
        return State::waiting;
    if (text == u"starting")
        return State::starting;
    // The match is exact and case-sensitive, so "Idle" ends here.
    return std::nullopt;
}

QString SessionActivity::stateText(State state)
{
    switch (state) {
    case State::idle:
        return QStringLiteral("idle");
    case State::working:
        return QStringLiteral("working");
    case State::waiting:
        return QStringLiteral("waiting");
    case State::starting:
        return QStringLiteral("starting");
    }
    // Reached by a value outside the enum; yields a null string.
    return {};
}

std::optional<SessionActivity::State> SessionActivity::stateInActiveList(
    const JSONValue &reply, const QString &runtimeID)
{
    for (const JSONValue &session : reply[u"sessions"].array()) {
        if (session.isObject() && session[u"id"].string() == runtimeID) {
            const auto status = session[u"status"].string();
            return status ? stateFromText(*status) : std::nullopt;
        }
    }
    return std::nullopt;
}
