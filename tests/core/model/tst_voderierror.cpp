/*
 * Pins the exact text that errors show to the user, for fixed kinds and for errors built from a
 * server's code and message. Fixed kinds map straight to one sentence, while server errors are
 * matched on code and message together and otherwise fall back to a general form that quotes both.
 * The rows feed the slots of the same name, which also check that the original code and message
 * stay readable. Equality is tested last, on kind, code and text.
 */
#include "model/VoderiError.h"

#include <QTest>

using Kind = VoderiError::Kind;

// The wording is part of what is tested, so changing a message in the error class means changing
// its row here too.
class VoderiErrorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedMessages_data();
    void fixedMessages();
    void serverMessages_data();
    void serverMessages();
    void equality();
};

void VoderiErrorTest::fixedMessages_data()
{
    QTest::addColumn<Kind>("kind");
    // Rows stream plain literals into this column. Qt Test turns a `const char *` into a QString
    // by reading it as UTF-8, which the typographic apostrophes in some messages depend on.
    QTest::addColumn<QString>("message");
    QTest::newRow("invalidURL")
        << Kind::invalidURL << "Enter a valid HTTP or HTTPS server URL without credentials, a query, or a fragment.";
    QTest::newRow("invalidProfile") << Kind::invalidProfile
                                    << "This agent profile is no longer available on the server. Refresh the profiles.";
    QTest::newRow("missingKey") << Kind::missingKey << "Enter your username and password, or a server access token.";
    QTest::newRow("unsupportedServer")
        << Kind::unsupportedServer
        << "This server does not offer a supported password sign-in provider. Use a dashboard access token or check "
           "the server authentication settings.";
    QTest::newRow("invalidResponse") << Kind::invalidResponse << "Voderi returned an unexpected response.";
    QTest::newRow("disconnected")
        << Kind::disconnected
        << "The connection ended before the turn finished. Refresh the conversation before sending again.";
    QTest::newRow("webLogin") << Kind::webLogin
                              << "Your server session has expired. Sign in again in Connection settings.";
    QTest::newRow("sessionMissing")
        << Kind::sessionMissing
        << "This conversation is no longer available on this agent profile. Refresh the conversation list.";
    QTest::newRow("sessionEditUnavailable")
        << Kind::sessionEditUnavailable
        << "Voderi still has this saved conversation, but its runtime cannot edit it. Check the conversation in the "
           "Voderi dashboard.";
    QTest::newRow("secureInputUnavailable")
        << Kind::secureInputUnavailable
        << "This secure input request has ended. Ask Voderi to request the value again.";
    QTest::newRow("submissionUncertain")
        << Kind::submissionUncertain
        << "Voderi may have accepted this message before the connection ended. Checking the conversation for "
           "updates. Refresh before sending it again.";
    QTest::newRow("activityUnavailable")
        << Kind::activityUnavailable
        << "Could not verify this chat’s current activity. Refresh the conversation before sending.";
    QTest::newRow("sessionBusy")
        << Kind::sessionBusy << "This chat is already working. Use Steer to add instructions to the active response.";
    // Rejected and unavailable steering both tell the user that the text was kept. The uncertain
    // kind does not, because the message may have arrived, so it asks for a check before sending
    // again.
    QTest::newRow("steeringRejected")
        << Kind::steeringRejected
        << "The active response could not accept steering. Your text was kept; send it again after checking the chat.";
    QTest::newRow("steeringUnavailable")
        << Kind::steeringUnavailable
        << "This Voderi server does not support steering this response. Your text was kept.";
    QTest::newRow("steeringUncertain")
        << Kind::steeringUncertain
        << "Voderi may have received your steering message before the connection ended. Check the chat before "
           "sending it again.";
    QTest::newRow("commandUnavailable")
        << Kind::commandUnavailable
        << "This command or argument is not supported here. Type / to see available commands. Use /reload-mcp to "
           "refresh MCP tools.";
    // The command may already have run, and running it twice could do harm, so the text asks for a
    // check first instead of suggesting a retry.
    QTest::newRow("commandUncertain")
        << Kind::commandUncertain
        << "Voderi may have run this command, but its result could not be confirmed. Check the server before running "
           "it again.";
    QTest::newRow("commandAliasLoop")
        << Kind::commandAliasLoop
        << "This command alias repeats or has too many redirects. Check the server’s command configuration.";
}

void VoderiErrorTest::fixedMessages()
{
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    const VoderiError error(kind);
    QCOMPARE(error.errorDescription(), message);
    // The exception text must carry the same message as UTF-8 bytes. A local 8-bit encoding could
    // lose the characters outside ASCII.
    QCOMPARE(QString::fromUtf8(error.what()), message);
}

void VoderiErrorTest::serverMessages_data()
{
    const QString signIn = "Sign-in failed or your session expired. Check your credentials in Connection settings.";
    const QString changed = "This conversation changed on the server. Refresh it, then try again.";
    // The streamed type must match the column type exactly, so the rows wrap their codes in
    // `qint64(...)`; a bare 401 would be an int and Qt Test would reject it.
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("serverMessage");
    QTest::addColumn<QString>("message");
    // For 401 the server's text has no influence: both the empty and the filled row give the
    // sign-in message.
    QTest::newRow("401 empty") << qint64(401) << "" << signIn;
    QTest::newRow("401 anything") << qint64(401) << "profile_mismatch" << signIn;
    QTest::newRow("403 other") << qint64(403) << "forbidden" << signIn;
    // Server texts are compared with their case. This one misses the profile rule below and falls
    // back to the sign-in message for 403.
    QTest::newRow("403 other case") << qint64(403) << "Profile_Mismatch" << signIn;
    QTest::newRow("403 profile")
        << qint64(403) << "profile_mismatch"
        << "This conversation belongs to a different agent profile. Refresh the conversation list.";
    // Two different conflicts share one message because the remedy is the same: refresh, then try
    // again.
    QTest::newRow("409 revision") << qint64(409) << "revision_conflict" << changed;
    QTest::newRow("409 generation") << qint64(409) << "stale_generation" << changed;
    QTest::newRow("409 busy") << qint64(409) << "session_busy"
                              << "This conversation is still running. Stop its response before editing or deleting it.";
    QTest::newRow("409 execution")
        << qint64(409) << "unknown_execution"
        << "Voderi could not confirm this conversation’s execution state. The conversation was kept. Refresh it "
           "before trying again.";
    // A known text counts only together with its code. "profile_mismatch" has its own message
    // under 403 but is quoted in the general form under 409, and "session_busy" is treated
    // likewise under 400.
    QTest::newRow("409 other") << qint64(409) << "profile_mismatch"
                               << "Voderi (409): profile_mismatch";
    // The general form is not shortened for an empty text, so the message ends in a colon and a
    // space.
    QTest::newRow("409 empty") << qint64(409) << ""
                               << "Voderi (409): ";
    QTest::newRow("400 busy") << qint64(400) << "session_busy"
                              << "Voderi (400): session_busy";
    QTest::newRow("500") << qint64(500) << "bad gateway"
                         << "Voderi (500): bad gateway";
    QTest::newRow("negative") << qint64(-32601) << "Method not found"
                              << "Voderi (-32601): Method not found";
    // The server's text must come through literally. If it were inserted first and the code
    // afterwards, QString::arg would put 500 in place of its %1.
    QTest::newRow("placeholder text") << qint64(500) << "%1 %2"
                                      << "Voderi (500): %1 %2";
}

void VoderiErrorTest::serverMessages()
{
    QFETCH(qint64, code);
    QFETCH(QString, serverMessage);
    QFETCH(QString, message);
    const auto error = VoderiError::server(code, serverMessage);
    QCOMPARE(error.errorDescription(), message);
    // Code and text are kept as received even where the description is a fixed sentence, so
    // callers can still tell a "revision_conflict" from a "stale_generation".
    QCOMPARE(error.code(), code);
    QCOMPARE(error.serverMessage(), serverMessage);
}

void VoderiErrorTest::equality()
{
    QCOMPARE(VoderiError(Kind::invalidURL), VoderiError(Kind::invalidURL));
    // Negating `==` tests the same operator that the equal cases use, so an operator that returned
    // true for everything would fail here.
    QVERIFY(!(VoderiError(Kind::invalidURL) == VoderiError(Kind::webLogin)));
    QCOMPARE(VoderiError::server(500, "a"), VoderiError::server(500, "a"));
    // Text and code are varied one at a time, so leaving either out of the comparison makes one of
    // these two checks fail.
    QVERIFY(!(VoderiError::server(500, "a") == VoderiError::server(500, "b")));
    QVERIFY(!(VoderiError::server(500, "a") == VoderiError::server(501, "a")));
    // A server error with a zero code and an empty text is still not equal to a fixed kind, so the
    // kind has to take part in the comparison.
    QVERIFY(!(VoderiError::server(0, "") == VoderiError(Kind::invalidResponse)));
}

// The error class needs no window system, so the test runs under a QCoreApplication.
QTEST_GUILESS_MAIN(VoderiErrorTest)
#include "tst_voderierror.moc"
