// The new-bot form against voderi-sim: the name sent trimmed and lower-cased, the description as
// typed and the copied bot only when one is chosen; the made bot listed, which takes its name;
// a failed creation that re-reads the bots, keeps the server's own error and the form's values;
// an invalid name that never reaches the server.
#include "RunTask.h"
#include "SimFixture.h"
#include "botscreens/NewBotForm.h"
#include "defaults/MemoryUserDefaults.h"
#include "model/ServerWorkspace.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A server workspace on the simulator (bots default, coder and writer) with its bots read, and the
// form.
struct FormFixture
{
    SimFixture sim;
    std::unique_ptr<ServerWorkspace> server;
    NewBotForm form;

    FormFixture()
    {
        sim.sim->data().profiles.prepend(SimProfile{u"default"_s, u"Default"_s, std::nullopt});
        const auto client = sim.server();
        server = std::make_unique<ServerWorkspace>(
            sim.connection(), client, runTask(client->profiles()), std::make_shared<MemoryUserDefaults>());
        form.setServer(server.get());
    }

    QList<JSONValue> creations() const
    {
        QList<JSONValue> bodies;
        for (const HttpRequest &request : sim.sim->requestsTo("POST", "/api/profiles"))
            bodies.append(JSONValue::parse(request.body));
        return bodies;
    }

    int profileReads() const { return sim.sim->requestCount("GET", "/api/profiles"); }
};

} // namespace

class NewBotFormTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createsTheBotAsTyped_data();
    void createsTheBotAsTyped();
    void failedCreationKeepsTheForm();
    void invalidNamesNeverReachTheServer();
    void choicesFollowTheServersBots();
};

void NewBotFormTest::createsTheBotAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("templateID");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<std::optional<QString>>("sentTemplate");

    QTest::newRow("the initial copy of default")
        << u" Work-Bot_2 "_s << u"  Sorts mail  "_s << u"default"_s << u"work-bot_2"_s << std::optional(u"default"_s);
    QTest::newRow("another bot's settings")
        << u"Helper"_s << QString() << u"coder"_s << u"helper"_s << std::optional(u"coder"_s);
    QTest::newRow("start fresh") << u"scout"_s << u"Finds things"_s << QString() << u"scout"_s
                                 << std::optional<QString>();
}

void NewBotFormTest::createsTheBotAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, description);
    QFETCH(QString, templateID);
    QFETCH(QString, sentName);
    QFETCH(std::optional<QString>, sentTemplate);

    FormFixture f;
    QCOMPARE(f.form.templateID(), u"default"_s);
    f.form.setName(typed);
    f.form.setDescription(description);
    f.form.setTemplateID(templateID);
    QVERIFY(f.form.isValid());
    // The choices: a fresh start, then every bot.
    const QVariantList options = f.form.templateOptions();
    QCOMPARE(options.size(), 4);
    QCOMPARE(options[0].toMap().value(u"value"_s), QString());
    QCOMPARE(options[2].toMap().value(u"value"_s), u"coder"_s);
    runTask(f.form.create());

    const QList<JSONValue> creations = f.creations();
    QCOMPARE(creations.size(), 1);
    QCOMPARE(creations[0][u"name"].string(), std::optional(sentName));
    QCOMPARE(creations[0][u"description"].string(), std::optional(description));
    QCOMPARE(creations[0][u"clone_from"].string(), sentTemplate);
    QVERIFY(!f.form.isCreating());
    QVERIFY(!f.form.error());
    QVERIFY(f.form.created());
    QCOMPARE(f.form.created()->id, sentName);
    QVERIFY(f.server->workspace(sentName));

    // Back from the success step: the name is taken now, so Create stays off.
    f.form.clearCreated();
    QVERIFY(!f.form.created());
    QCOMPARE(f.form.name(), typed);
    QVERIFY(!f.form.isValid());
}

void NewBotFormTest::failedCreationKeepsTheForm()
{
    FormFixture f;
    f.server->setError(u"older"_s);
    f.form.setName(u"Helper"_s);
    f.form.setDescription(u" Helps "_s);
    f.form.setTemplateID(u"coder"_s);
    f.sim.sim->injectFault(SimFault::withStatus(500, R"({"detail":"disk full"})"_ba), 1, u"api/profiles"_s, "POST");
    // The bots are read again quietly: that reading's failure leaves the server's error alone.
    f.sim.sim->injectFault(SimFault::withStatus(503, R"({"detail":"busy"})"_ba), 1, u"api/profiles"_s, "GET");
    const int readsBefore = f.profileReads();

    runTask(f.form.create());
    QCOMPARE(f.form.error(), std::optional(u"Voderi (500): disk full"_s));
    QVERIFY(!f.form.isCreating());
    QVERIFY(!f.form.created());
    QCOMPARE(f.profileReads(), readsBefore + 1);
    QCOMPARE(f.server->error(), std::optional(u"older"_s));
    QCOMPARE(f.form.name(), u"Helper"_s);
    QCOMPARE(f.form.description(), u" Helps "_s);
    QCOMPARE(f.form.templateID(), u"coder"_s);
    QVERIFY(f.form.isValid());

    // The next attempt clears the message and succeeds.
    runTask(f.form.create());
    QVERIFY(!f.form.error());
    QVERIFY(f.form.created());
}

void NewBotFormTest::invalidNamesNeverReachTheServer()
{
    FormFixture f;
    for (const QString &name : {u"2bot"_s, u"Coder"_s, u"  "_s, u"voderi"_s}) {
        f.form.setName(name);
        QVERIFY2(!f.form.isValid(), qPrintable(name));
        runTask(f.form.create());
    }
    QVERIFY(f.creations().isEmpty());
    QVERIFY(!f.form.error());
    QVERIFY(!f.form.created());
}

// Bots that arrive while the sheet is open become choices, and the chosen one keeps its place.
void NewBotFormTest::choicesFollowTheServersBots()
{
    FormFixture f;
    QSignalSpy options(&f.form, &NewBotForm::templateOptionsChanged);
    QCOMPARE(f.form.templateIndex(), 1);
    f.form.setTemplateID(u"writer"_s);
    QCOMPARE(f.form.templateIndex(), 3);
    f.sim.sim->data().profiles.prepend(SimProfile{u"aaa"_s, u"First"_s, std::nullopt});
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    QCOMPARE(options.size(), 1);
    const QVariantList choices = f.form.templateOptions();
    QCOMPARE(choices.size(), 5);
    QCOMPARE(choices[1].toMap().value(u"text"_s), u"First"_s);
    QCOMPARE(f.form.templateIndex(), 4);
    f.form.setTemplateID(QString());
    QCOMPARE(f.form.templateIndex(), 0);
    f.form.setTemplateID(u"gone"_s);
    QCOMPARE(f.form.templateIndex(), -1);
}

QTEST_GUILESS_MAIN(NewBotFormTest)
#include "tst_newbotform.moc"
