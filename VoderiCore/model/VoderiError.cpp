/*
 * Fixes an error's text once, at construction, and hands it to the Error base. A fixed kind takes
 * its sentence from a switch. A server error enters through the static factory and the private
 * constructor, which derives the sentence from the code and the message. The kind, code and raw
 * server message are kept beside the text, so callers can branch on them without reading the
 * wording.
 */
#include "VoderiError.h"

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a kind that was
// added to the header but not here. Such a kind would end in the empty string at the bottom.
QString fixedText(VoderiError::Kind kind)
{
    using enum VoderiError::Kind;
    switch (kind) {
    // This kind has no fixed sentence, because its text depends on the code and message given to
    // serverText().
    case server:
        break;
    case invalidURL:
        return QStringLiteral("Enter a valid HTTP or HTTPS server URL without credentials, a query, or a fragment.");
    case invalidProfile:
        return QStringLiteral("This agent profile is no longer available on the server. Refresh the profiles.");
    case missingKey:
        return QStringLiteral("Enter your username and password, or a server access token.");
    case unsupportedServer:
        return QStringLiteral("This server does not offer a supported password sign-in provider. Use a dashboard "
                              "access token or check the server authentication settings.");
    case invalidResponse:
        return QStringLiteral("Voderi returned an unexpected response.");
    case disconnected:
        return QStringLiteral(
            "The connection ended before the turn finished. Refresh the conversation before sending again.");
    case webLogin:
        return QStringLiteral("Your server session has expired. Sign in again in Connection settings.");
    case sessionMissing:
        return QStringLiteral(
            "This conversation is no longer available on this agent profile. Refresh the conversation list.");
    case sessionEditUnavailable:
        return QStringLiteral("Voderi still has this saved conversation, but its runtime cannot edit it. Check the "
                              "conversation in the Voderi dashboard.");
    case secureInputUnavailable:
        return QStringLiteral("This secure input request has ended. Ask Voderi to request the value again.");
    case submissionUncertain:
        return QStringLiteral("Voderi may have accepted this message before the connection ended. Checking the "
                              "conversation for updates. Refresh before sending it again.");
    case activityUnavailable:
        return QStringLiteral(
            "Could not verify this chat’s current activity. Refresh the conversation before sending.");
    case sessionBusy:
        return QStringLiteral("This chat is already working. Use Steer to add instructions to the active response.");
    case steeringRejected:
        return QStringLiteral("The active response could not accept steering. Your text was kept; send it again "
                              "after checking the chat.");
    case steeringUnavailable:
        return QStringLiteral("This Voderi server does not support steering this response. Your text was kept.");
    case steeringUncertain:
        return QStringLiteral("Voderi may have received your steering message before the connection ended. Check "
                              "the chat before sending it again.");
    case commandUnavailable:
        return QStringLiteral("This command or argument is not supported here. Type / to see available commands. "
                              "Use /reload-mcp to refresh MCP tools.");
    case commandUncertain:
        return QStringLiteral("Voderi may have run this command, but its result could not be confirmed. Check the "
                              "server before running it again.");
    case commandAliasLoop:
        return QStringLiteral(
            "This command alias repeats or has too many redirects. Check the server’s command configuration.");
    }
    return {};
}

// The code is tested first and the message second, so a known message under another code gets no
// special text: session_busy with 409 gives the advice to stop the response, but with 500 it gives
// "Voderi (500): session_busy". Messages must match exactly, including letter case.
QString serverText(qint64 code, const QString &message)
{
    const QString signIn
        = QStringLiteral("Sign-in failed or your session expired. Check your credentials in Connection settings.");
    if (code == 401)
        return signIn;
    // Every 403 reads as a sign-in failure except profile_mismatch, which points the user to the
    // conversation list instead.
    if (code == 403) {
        if (message == u"profile_mismatch")
            return QStringLiteral(
                "This conversation belongs to a different agent profile. Refresh the conversation list.");
        return signIn;
    }
    // A 409 whose message matches none of these leaves the block and gets the generic text.
    if (code == 409) {
        if (message == u"revision_conflict" || message == u"stale_generation")
            return QStringLiteral("This conversation changed on the server. Refresh it, then try again.");
        if (message == u"session_busy")
            return QStringLiteral(
                "This conversation is still running. Stop its response before editing or deleting it.");
        if (message == u"unknown_execution")
            return QStringLiteral("Voderi could not confirm this conversation’s execution state. The conversation "
                                  "was kept. Refresh it before trying again.");
    }
    // The message is filled in last, since a further arg() would also replace a marker such as %1
    // inside the server's own words.
    return QStringLiteral("Voderi (%1): %2").arg(code).arg(message);
}

} // namespace

// The code stays 0 and the server message empty through the member defaults, so two errors of the
// same fixed kind compare equal.
VoderiError::VoderiError(Kind kind)
    : Error(fixedText(kind))
    , m_kind(kind)
{ }

// The base is initialised before the members, so serverText() reads the message before std::move
// hands it to m_serverMessage.
VoderiError::VoderiError(qint64 code, QString message)
    : Error(serverText(code, message))
    , m_kind(Kind::server)
    , m_code(code)
    , m_serverMessage(std::move(message))
{ }

VoderiError VoderiError::server(qint64 code, QString message)
{
    return VoderiError(code, std::move(message));
}

// The shown text is not compared, since it follows from these three fields. Two 401 errors with
// different messages show the same sentence and are still unequal.
bool operator==(const VoderiError &a, const VoderiError &b)
{
    return a.m_kind == b.m_kind && a.m_code == b.m_code && a.m_serverMessage == b.m_serverMessage;
}

void throwInvalidResponse()
{
    throw VoderiError(VoderiError::Kind::invalidResponse);
}
