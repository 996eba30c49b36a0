#pragma once

#include "SimFixture.h"
#include "TestClock.h"
#include "conversation/Conversation.h"

#include <memory>

class SimGatewayConnection;

// A Conversation of the simulator's chat "s1" of the bot "coder", its timers on a test clock.
struct ConversationFixture
{
    static inline const QString chat = QStringLiteral("s1");
    // A scenario that reports the status "Holding" and then holds its run open.
    static const QByteArray holdingScenario;

    SimFixture sim;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<DashboardServer> server;
    std::unique_ptr<Conversation> conversation;

    explicit ConversationFixture(
        bool isPreview = false, bool isNewChat = false, std::optional<QString> modelName = std::nullopt);
    ~ConversationFixture();

    SimServer &simulator() { return *sim.sim; }
    SimSession &session() { return *simulator().data().session(chat); }

    // The agent answers every prompt with this scenario (JSON, see SimAgent).
    void playForEveryPrompt(const QByteArray &scenario);
    // Stores `count` messages in the chat: a user message and an assistant reply in turn, with
    // the ids "m0", "m1", …
    void storeMessages(int count);

    // Starts observing the session and waits for its first activity report and history read.
    bool observe();
    // Starts a turn by typing and submitting the text; waits until the server reported its run.
    bool sendAndWaitForRun(const QString &text);

    // Submits the text while the server never answers the submission: the turn has no run id.
    bool startUnansweredSend(const QString &text);

    // The simulator's side of the first connection that received a request of the method: the
    // chat's own connection carries "prompt.submit", the activity observer's "session.active_list".
    SimGatewayConnection *connectionWith(const QString &method);

    // Lets time pass on the test clock, then lets the resumed work run.
    void advance(Clock::Duration duration);
    // GET requests of the chat's history so far.
    int historyReads() const;
};
