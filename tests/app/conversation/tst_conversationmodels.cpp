/*
 * Loads a model catalog into a `Conversation`, asks it to change the model, and compares its state
 * with the requests and the session on the simulator. The usual order is to seed the models,
 * observe the session, load the catalog and then call `changeModel`, since a change is refused
 * while the activity or the catalog is unknown. A change returns true only when it was applied;
 * otherwise the chat keeps its model and may hold a confirmation to answer or an error. Scripted
 * replies replace `model.options` or `config.set` where a test needs a particular answer.
 */
#include "ConversationFixture.h"
#include "RunTask.h"
#include "ScriptedMethod.h"
#include "gateway/SimGatewayConnection.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const ModelSelection small{u"voderi"_s, u"small"_s};
const ModelSelection large{u"voderi"_s, u"large"_s};

// "small" is offered by both providers, so a name alone does not identify a model; "large" belongs
// to the first one only. Marking "large" as expensive makes the server ask for confirmation before
// it switches.
void seedModels(ConversationFixture &fixture)
{
    fixture.simulator().data().modelProviders = JSONValue::parse(R"([
        {"slug":"voderi","name":"Voderi","models":["small","large"]},
        {"slug":"other","name":"Other","models":["small"]}])")
                                                    .array();
    fixture.simulator().data().expensiveModels.insert(u"large"_s);
}

// Sums over all connections, so the count does not depend on which of them carried the request.
qsizetype requestsOf(ConversationFixture &fixture, const QString &method)
{
    qsizetype count = 0;
    for (const auto *connection : fixture.simulator().gateway().connections())
        count += connection->requests(method).size();
    return count;
}

} // namespace

// Choosing a chat's model against the simulator: the catalog, changes with and without the
// server's confirmation, notices, refusals, and the local catalog of preview mode.
class ConversationModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsTheCatalog();
    void loadFailureKeepsTheList();
    void changeNeedsConfirmation();
    void appliedChangeNotices_data();
    void appliedChangeNotices();
    void refusedChanges_data();
    void refusedChanges();
    void changeFailure();
    void previewCatalog();
};

void ConversationModelsTest::loadsTheCatalog()
{
    ConversationFixture fixture(false, false, u"sim-large"_s);
    seedModels(fixture);
    Conversation &conversation = *fixture.conversation;

    // The started task stays unfinished until `result` runs it to its end, which leaves room to
    // check the loading state and a second call in between.
    StartedTask<void> load(conversation.loadModels());
    QVERIFY(conversation.isLoadingModels());
    // A second load while one runs returns at once.
    runTask(conversation.loadModels());
    // The second call came back while the first was still running, so it did not wait for it. The
    // single request counted below shows that it did not send its own either.
    QVERIFY(!load.isDone());
    load.result();
    QVERIFY(!conversation.isLoadingModels());
    QCOMPARE(conversation.modelProviders().size(), qsizetype(2));
    QCOMPARE(conversation.modelProviders().constFirst().models, (QList<ModelSelection>{small, large}));
    // The chat has no model of its own yet: the name given at creation stays.
    QCOMPARE(conversation.modelName(), u"sim-large"_s);
    QVERIFY(!conversation.selectedModel());
    QCOMPARE(requestsOf(fixture, u"model.options"_s), qsizetype(1));

    // Once the session names a provider and a model, the next load takes the selection from there,
    // and it replaces the name given at creation.
    fixture.session().provider = u"voderi"_s;
    fixture.session().model = u"small"_s;
    runTask(conversation.loadModels());
    QCOMPARE(conversation.selectedModel(), small);
    QCOMPARE(conversation.modelName(), u"small"_s);
}

void ConversationModelsTest::loadFailureKeepsTheList()
{
    ConversationFixture fixture;
    seedModels(fixture);
    Conversation &conversation = *fixture.conversation;
    runTask(conversation.loadModels());
    // Replaced after a successful load, so there is a list to lose. The failure sets `modelError`,
    // ends the loading state and leaves both providers in place.
    fixture.simulator().gateway().setMethod(u"model.options"_s, scriptedMethod(u"error 4001"_s));

    runTask(conversation.loadModels());
    QCOMPARE(conversation.modelError(), u"Voderi (4001): Refused"_s);
    QCOMPARE(conversation.modelProviders().size(), qsizetype(2));
    QVERIFY(!conversation.isLoadingModels());
}

void ConversationModelsTest::changeNeedsConfirmation()
{
    ConversationFixture fixture;
    seedModels(fixture);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    runTask(conversation.loadModels());

    // False here means "not applied yet", not a failure: the server's question is kept together
    // with the selection it concerns, and the chat still has no model.
    QVERIFY(!runTask(conversation.changeModel(large, false)));
    QVERIFY(!conversation.isChangingModel());
    QCOMPARE(
        conversation.modelConfirmation(), (ModelConfirmation{large, u"large costs more per reply. Switch anyway?"_s}));
    QCOMPARE(conversation.modelName(), u"Choose model"_s);

    StartedTask<bool> confirmed(conversation.changeModel(large, true));
    // The question disappears as soon as the confirmed change starts, before the server has
    // replied, so it cannot be answered twice.
    QVERIFY(!conversation.modelConfirmation());
    QVERIFY(conversation.isChangingModel());
    QVERIFY(confirmed.result());
    QCOMPARE(conversation.selectedModel(), large);
    QCOMPARE(conversation.modelName(), u"large"_s);
    QVERIFY(!conversation.modelNotice());
    QCOMPARE(fixture.session().model, u"large"_s);
}

void ConversationModelsTest::appliedChangeNotices_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<std::optional<QString>>("notice");

    // The notice has up to two lines: the fixed text for a deferred change, then the server's
    // warning. An empty warning adds no line, and with neither part there is no notice at all
    // instead of an empty one.
    QTest::newRow("deferred with a warning")
        << uR"({"key":"model","value":"small","scope":"session","deferred":true,"warning":"Slower"})"_s
        << std::optional(u"This model will be used for the next response.\nSlower"_s);
    QTest::newRow("deferred") << uR"({"key":"model","value":"small","scope":"session","deferred":true})"_s
                              << std::optional(u"This model will be used for the next response."_s);
    QTest::newRow("empty warning") << uR"({"key":"model","value":"small","scope":"session","warning":""})"_s
                                   << std::optional<QString>();
}

void ConversationModelsTest::appliedChangeNotices()
{
    QFETCH(QString, reply);

    ConversationFixture fixture;
    seedModels(fixture);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    runTask(conversation.loadModels());
    // Installed after the catalog is loaded and before the change, so the change is the request
    // that gets this reply.
    fixture.simulator().gateway().setMethod(u"config.set"_s, scriptedMethod(reply));

    // A deferred change still counts as applied: the call returns true and the chat shows the new
    // name at once.
    QVERIFY(runTask(conversation.changeModel(small, false)));
    QTEST(conversation.modelNotice(), "notice");
    QCOMPARE(conversation.modelName(), u"small"_s);
}

void ConversationModelsTest::refusedChanges_data()
{
    QTest::addColumn<bool>("observe");
    QTest::addColumn<bool>("load");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<ModelSelection>("selection");

    // The first three rows each break one condition for a change: known activity, a loaded
    // catalog, no reply running. The others meet all three but ask for a selection that the
    // catalog does not contain.
    QTest::newRow("activity not known") << false << true << false << small;
    QTest::newRow("models not loaded") << true << false << false << small;
    QTest::newRow("reply running") << true << true << true << small;
    QTest::newRow("same name, other provider") << true << true << false << ModelSelection{u"voderi"_s, u"tiny"_s};
    // "large" exists, but not under this provider, so a check by name alone would let it through.
    QTest::newRow("model of another provider") << true << true << false << ModelSelection{u"other"_s, u"large"_s};
}

void ConversationModelsTest::refusedChanges()
{
    QFETCH(bool, observe);
    QFETCH(bool, load);
    QFETCH(bool, busy);
    QFETCH(ModelSelection, selection);

    ConversationFixture fixture;
    seedModels(fixture);
    Conversation &conversation = *fixture.conversation;
    if (observe)
        QVERIFY(fixture.observe());
    if (load)
        runTask(conversation.loadModels());
    if (busy)
        conversation.setSending(true);
    // A question that is already pending must survive a refused change, unlike an accepted one,
    // which clears it on starting.
    const ModelConfirmation pending{large, u"Asked before"_s};
    conversation.setModelConfirmation(pending);

    QVERIFY(!runTask(conversation.changeModel(selection, false)));
    QCOMPARE(conversation.modelConfirmation(), pending);
    QVERIFY(!conversation.modelError());
    QVERIFY(!conversation.isChangingModel());
    // The refusal happens in the chat itself: no `config.set` leaves it, and no error is shown.
    QCOMPARE(requestsOf(fixture, u"config.set"_s), qsizetype(0));
}

void ConversationModelsTest::changeFailure()
{
    ConversationFixture fixture;
    seedModels(fixture);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    runTask(conversation.loadModels());
    // Here the request is sent and the server rejects it. In contrast to a refusal by the chat,
    // this sets `modelError`, while the selection stays empty.
    fixture.simulator().gateway().setMethod(u"config.set"_s, scriptedMethod(u"error 4003"_s));

    QVERIFY(!runTask(conversation.changeModel(small, false)));
    QCOMPARE(conversation.modelError(), u"Voderi (4003): Refused"_s);
    QCOMPARE(conversation.modelName(), u"Choose model"_s);
    QVERIFY(!conversation.selectedModel());
}

void ConversationModelsTest::previewCatalog()
{
    // The session is not observed before the change, so preview mode does not need a known
    // activity. Loading selects the first model of the local catalog, and the change applies
    // without confirmation or notice.
    ConversationFixture fixture(true);
    Conversation &conversation = *fixture.conversation;

    runTask(conversation.loadModels());
    const ModelSelection fast{u"preview"_s, u"Preview fast model"_s};
    QCOMPARE(conversation.modelProviders(),
        (QList<ModelProvider>{
            ModelProvider{u"preview"_s, u"Preview"_s, {ModelSelection{u"preview"_s, u"Preview model"_s}, fast}}}));
    QCOMPARE(conversation.modelName(), u"Preview model"_s);
    QVERIFY(runTask(conversation.changeModel(fast, false)));
    QCOMPARE(conversation.modelName(), u"Preview fast model"_s);
    QCOMPARE(conversation.selectedModel(), fast);
    QVERIFY(!conversation.modelNotice());
    // Checked last, so that it covers both the load and the change: neither may reach the
    // simulator.
    QVERIFY(fixture.simulator().requests().isEmpty());
}

QTEST_GUILESS_MAIN(ConversationModelsTest)
#include "tst_conversationmodels.moc"
