/*
 * Checks how two values are made from JSON that comes from outside: the payload of a ServerEvent
 * and a SecureInputRequest. An event's payload that is empty or malformed reads as null without an
 * exception, while a request with a missing, mistyped or wrongly empty field is refused with a
 * VoderiError of kind invalidResponse. The _data slots supply the rows for the slots they are
 * named after.
 */
#include "model/SecureInputRequest.h"
#include "model/ServerEvent.h"
#include "model/VoderiError.h"

#include <QTest>

class EventValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventJson_data();
    void eventJson();
    void secureInputAccepted();
    void secureInputRefusals_data();
    void secureInputRefusals();
};

void EventValuesTest::eventJson_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("object") << R"({"a":1})" << QByteArray(R"({"a":1})");
    QTest::newRow("scalar") << "3" << QByteArray("3");
    QTest::newRow("empty") << "" << QByteArray("null");
    QTest::newRow("unquoted key") << "{a:1}" << QByteArray("null");
    QTest::newRow("truncated") << R"({"a":)" << QByteArray("null");
}

void EventValuesTest::eventJson()
{
    QFETCH(QString, data);
    QFETCH(QByteArray, json);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE((ServerEvent{QStringLiteral("assistant.delta"), data}.json()), JSONValue::parse(json));
}

void EventValuesTest::secureInputAccepted()
{
    const auto request = SecureInputRequest::fromRequest(
        QStringLiteral("r1"), JSONValue::parse(R"({"session_id":" ","env_var":"API_KEY","prompt":""})"));
    // A session of one space is not empty and is kept untrimmed; the prompt may be empty, unlike
    // the id, the session and the variable.
    QCOMPARE(request, (SecureInputRequest{"r1", " ", "API_KEY", ""}));
}

void EventValuesTest::secureInputRefusals_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("params");
    QTest::newRow("missing prompt") << "r" << QByteArray(R"({"session_id":"s","env_var":"K"})");
    QTest::newRow("numeric prompt") << "r" << QByteArray(R"({"session_id":"s","env_var":"K","prompt":1})");
    QTest::newRow("empty id") << "" << QByteArray(R"({"session_id":"s","env_var":"K","prompt":""})");
    QTest::newRow("empty session") << "r" << QByteArray(R"({"session_id":"","env_var":"K","prompt":""})");
    QTest::newRow("empty variable") << "r" << QByteArray(R"({"session_id":"s","env_var":"","prompt":""})");
    // The object inside would be accepted; the array around it is what is refused.
    QTest::newRow("array params") << "r" << QByteArray(R"([{"session_id":"s","env_var":"K","prompt":""}])");
    QTest::newRow("null params") << "r" << QByteArray("null");
}

void EventValuesTest::secureInputRefusals()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, params);
    try {
        SecureInputRequest::fromRequest(id, JSONValue::parse(params));
        // Reached only when nothing was thrown. The exception is caught by hand because its kind
        // is compared as well as its type.
        QFAIL("accepted");
    } catch (const VoderiError &error) {
        QCOMPARE(error.kind(), VoderiError::Kind::invalidResponse);
    }
}

QTEST_GUILESS_MAIN(EventValuesTest)
#include "tst_eventvalues.moc"
