/*
 * Checks how a VoderiJob is read from JSON, how its dates are understood and how repeated jobs are
 * dropped. Each test hands a small JSON text to VoderiJob::fromJson, mostly through job(), and
 * compares the fields. An id and a profile are required and their absence throws; other fields
 * fall back to a default or to no value when they are missing or of the wrong type.
 */
#include "model/JSONDates.h"
#include "model/VoderiError.h"
#include "model/VoderiJob.h"

#include <QTest>

namespace {

// The text is measured up to its terminating NUL, so it must be a C string. The profile comes from
// the caller and not from the JSON.
VoderiJob job(const char *json, const QString &profile = QStringLiteral("coder"))
{
    return VoderiJob::fromJson(JSONValue::parse(QByteArrayView(json)), profile);
}

// Turns the text into a UTC time, with milliseconds where given; a text that is no ISO date gives
// an invalid QDateTime.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

} // namespace

class JobsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyAnId();
    void refusals_data();
    void refusals();
    void schedule_data();
    void schedule();
    void enabledAndError();
    void dates_data();
    void dates();
    void repeatsKeepTheFirst();
};

void JobsTest::onlyAnId()
{
    const VoderiJob read = job(R"({"id":"j1"})");
    QCOMPARE(read.jobID, QStringLiteral("j1"));
    QCOMPARE(read.profileID, QStringLiteral("coder"));
    QCOMPARE(read.name, QStringLiteral("Scheduled job"));
    QVERIFY(read.prompt.isEmpty() && read.script.isEmpty() && read.state.isEmpty());
    QCOMPARE(read.schedule, QStringLiteral("Schedule unavailable"));
    QVERIFY(read.enabled);
    QVERIFY(!read.nextRun && !read.lastRun && !read.lastError);
    // The NUL between the two parts keeps pairs apart that would otherwise run together, such as
    // "a" with "bc" and "ab" with "c".
    QCOMPARE(read.id(), QStringLiteral("coder") + QChar(u'\0') + QStringLiteral("j1"));
}

void JobsTest::refusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("profile");
    QTest::newRow("numeric id") << QByteArray(R"({"id":1})") << "coder";
    QTest::newRow("empty id") << QByteArray(R"({"id":""})") << "coder";
    QTest::newRow("empty profile") << QByteArray(R"({"id":"j"})") << "";
    QTest::newRow("empty object") << QByteArray("{}") << "coder";
    // The object inside has a usable id, but a job is read from an object only.
    QTest::newRow("array") << QByteArray(R"([{"id":"j"}])") << "coder";
}

void JobsTest::refusals()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, profile);
    QVERIFY_THROWS_EXCEPTION(VoderiError, VoderiJob::fromJson(JSONValue::parse(json), profile));
}

void JobsTest::schedule_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("schedule");
    // A schedule_display that is present wins even when empty; after it come the nested display,
    // then the expression, then the fixed text.
    QTest::newRow("empty display wins") << QByteArray(R"({"id":"j","schedule_display":"","schedule":{"display":"d"}})")
                                        << "";
    QTest::newRow("nested display") << QByteArray(R"({"id":"j","schedule":{"display":"Every day","expr":"0 9 * * *"}})")
                                    << "Every day";
    QTest::newRow("expression") << QByteArray(R"({"id":"j","schedule":{"expr":"0 9 * * *"}})") << "0 9 * * *";
    // A schedule that is a plain string is not taken for an expression.
    QTest::newRow("schedule as text") << QByteArray(R"({"id":"j","schedule":"0 9 * * *"})") << "Schedule unavailable";
}

void JobsTest::schedule()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, schedule);
    QCOMPARE(job(json.constData()).schedule, schedule);
}

void JobsTest::enabledAndError()
{
    QVERIFY(!job(R"({"id":"j","enabled":false})").enabled);
    // Only the JSON value false disables a job; 0 and "no" are of another type and leave the
    // default, true.
    QVERIFY(job(R"({"id":"j","enabled":0})").enabled);
    QVERIFY(job(R"({"id":"j","enabled":"no"})").enabled);
    // An empty error text counts as no error.
    QVERIFY(!job(R"({"id":"j","last_error":""})").lastError);
    QCOMPARE(job(R"({"id":"j","last_error":"boom","state":"failed"})").lastError, QStringLiteral("boom"));
}

void JobsTest::dates_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QDateTime>("date");
    // A number is seconds since 1970 in UTC, and its fraction .5 becomes 500 milliseconds.
    QTest::newRow("seconds") << QByteArray("1765000000.5") << utc("2025-12-06T05:46:40.500Z");
    QTest::newRow("zulu") << QByteArray(R"("2026-12-16T05:12:42Z")") << utc("2026-12-16T05:12:42Z");
    QTest::newRow("fraction") << QByteArray(R"("2026-12-16T05:12:42.250Z")") << utc("2026-12-16T05:12:42.250Z");
    QTest::newRow("offset") << QByteArray(R"("2026-12-16T07:12:42+02:00")") << utc("2026-12-16T05:12:42Z");
    // The offset is subtracted: 00:12:42.5 at -05:00 is 05:12:42.5 in UTC.
    QTest::newRow("offset without colon")
        << QByteArray(R"("2026-12-16T00:12:42.5-0500")") << utc("2026-12-16T05:12:42.500Z");
    // Without a zone the time is taken as UTC, so the result does not depend on the machine's own
    // zone.
    QTest::newRow("no zone is utc") << QByteArray(R"("2026-12-16T05:12:42")") << utc("2026-12-16T05:12:42Z");
    // From here on an invalid QDateTime stands for "no date expected".
    QTest::newRow("not a date") << QByteArray(R"("tomorrow")") << QDateTime();
    QTest::newRow("date only") << QByteArray(R"("2026-12-16")") << QDateTime();
    // The day is not carried over into March.
    QTest::newRow("impossible day") << QByteArray(R"("2026-02-30T00:00:00Z")") << QDateTime();
    QTest::newRow("boolean") << QByteArray("true") << QDateTime();
    QTest::newRow("null") << QByteArray("null") << QDateTime();
}

void JobsTest::dates()
{
    QFETCH(QByteArray, value);
    QFETCH(QDateTime, date);
    const auto read = dateFromJson(JSONValue::parse(value));
    QCOMPARE(read.has_value(), date.isValid());
    if (read)
        QCOMPARE(*read, date);
    // The raw JSON value is put into a job as it stands. One that is no date leaves nextRun
    // without a value but does not refuse the job.
    const VoderiJob withDate = job(("{\"id\":\"j\",\"next_run_at\":" + value + "}").constData());
    QCOMPARE(withDate.nextRun.has_value(), date.isValid());
}

void JobsTest::repeatsKeepTheFirst()
{
    // The third job repeats the first one's profile and id and is dropped. The fourth has the same
    // id under another profile, so it stays and moves up to index 2.
    const QList<VoderiJob> jobs{job(R"({"id":"a","name":"first"})"), job(R"({"id":"b"})"),
        job(R"({"id":"a","name":"second"})"), job(R"({"id":"a"})", QStringLiteral("other"))};
    const auto kept = withoutRepeatedJobs(jobs);
    QCOMPARE(kept.size(), 3);
    QCOMPARE(kept[0].name, QStringLiteral("first"));
    QCOMPARE(kept[2].profileID, QStringLiteral("other"));
}

QTEST_GUILESS_MAIN(JobsTest)
#include "tst_jobs.moc"
