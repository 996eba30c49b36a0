/*
 * Sets up a Conversation against a simulated server and a test clock, and brings it into the
 * states the tests start from. The constructor links clock, server and conversation. Tests set
 * scenarios first, then observe, then send, because the server's answer must be in place before a
 * prompt arrives. Time passes through advance(), which runs ready work before and after moving the
 * clock.
 */
#include "ConversationFixture.h"

#include "RunTask.h"
#include "ScriptedMethod.h"
#include "gateway/SimGatewayConnection.h"

using namespace Qt::StringLiterals;

const QByteArray ConversationFixture::holdingScenario = R"({"steps":[
    {"event":{"type":"status.update","payload":{"text":"Holding"}}},
    {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})";

ConversationFixture::ConversationFixture(bool isPreview, bool isNewChat, std::optional<QString> modelName)
{
    DashboardServer::Options serverOptions;
    serverOptions.clock = clock;
    server = DashboardServer::create(sim.connection(), SimFixture::tokenCredentials(), serverOptions);
    const VoderiClient client(AgentProfile(u"coder"_s, std::nullopt, std::nullopt), server);
    conversation = std::make_unique<Conversation>(chat, client, isPreview, std::move(modelName), isNewChat);
}

ConversationFixture::~ConversationFixture()
{
    // The conversation goes first, while the server it works with is still open.
    conversation.reset();
    server->close();
    // Readers and time-outs of closed gateways end on the next turns of the loop.
    drainEvents();
}

void ConversationFixture::playForEveryPrompt(const QByteArray &scenario)
{
    // Replaces the whole list, so an earlier scenario is gone.
    simulator().data().scenarios = JSONArray{JSONValue::parse(scenario)};
}

void ConversationFixture::storeMessages(int count)
{
    JSONArray messages;
    for (int i = 0; i < count; ++i) {
        messages.append(JSONObject{{u"id"_s, u"m%1"_s.arg(i)}, {u"role"_s, i % 2 == 0 ? u"user"_s : u"assistant"_s},
            {u"content"_s, u"Message %1"_s.arg(i)}});
    }
    session().messages = messages;
}

bool ConversationFixture::observe()
{
    conversation->startObservingSession();
    // The first history read holds sending while it runs.
    return spinUntil([&] { return conversation->activity().has_value() && !conversation->isLoading(); });
}

bool ConversationFixture::sendAndWaitForRun(const QString &text)
{
    conversation->setDraft(text);
    conversation->submit();
    return spinUntil([&] { return conversation->runID().has_value(); });
}

bool ConversationFixture::startUnansweredSend(const QString &text)
{
    playForEveryPrompt(holdingScenario);
    simulator().gateway().setMethod(u"prompt.submit"_s, scriptedMethod(u"silence"_s));
    if (!observe())
        return false;
    conversation->setDraft(text);
    conversation->submit();
    // No run id will come, so the request's arrival at the simulator is the sign that the send is
    // out.
    return spinUntil([&] { return connectionWith(u"prompt.submit"_s) != nullptr; });
}

SimGatewayConnection *ConversationFixture::connectionWith(const QString &method)
{
    for (SimGatewayConnection *connection : simulator().gateway().connections()) {
        if (!connection->requests(method).isEmpty())
            return connection;
    }
    // Null until some connection has received the method, which lets callers poll with it.
    return nullptr;
}

void ConversationFixture::advance(Clock::Duration duration)
{
    // Work resumed by earlier replies goes first, so that its waits have begun.
    drainEvents();
    clock->advance(duration);
    drainEvents();
}

int ConversationFixture::historyReads() const
{
    // Counts the read made by observe() too, so tests compare differences.
    return sim.sim->requestCount("GET", "/api/sessions/s1/messages");
}
