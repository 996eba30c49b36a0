// While the chat is shown: the session's activity, the context usage and the history, polled
// with a back-off; and the one shared way of reloading the history.
#include "conversation/Conversation.h"
#include "errors/CancelledError.h"
#include "model/VoderiError.h"
#include "support/FailureMessage.h"

#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration pollInterval = 2s;
constexpr Clock::Duration longestPollInterval = 15s;
constexpr Clock::Duration activityRetryDelay = 3s;
// Pages of the first read: a full page means older ones may follow.
constexpr qsizetype historyPageSize = 200;

// Failures that only the user can mend: polling on would fail the same way.
bool stopsPolling(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        using Kind = VoderiError::Kind;
        return error.is(Kind::missingKey) || error.is(Kind::webLogin) || error.isServer(401) || error.isServer(403);
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<void> Conversation::observeSession(CancellationToken token)
{
    if (m_isPreview)
        co_return;
    const CancellationToken alive = lifetime();
    const CancellationSource observation = CancellationSource::linkedTo({token, alive});
    const CancellationToken running = observation.token();
    const auto activity = SharedTask<void>::start(
        [this, running, alive](CancellationToken) { return observeActivity(running, alive); });
    const auto usage
        = SharedTask<void>::start([this, running, alive](CancellationToken) { return loadUsage(running, alive); });
    co_await keepHistoryFresh(running, alive);
    // The polling stopped: the observation and the usage read end with it. Both catch their own
    // failures, so their ends are all there is to wait for.
    observation.cancel();
    co_await activity.wait();
    co_await usage.wait();
}

QCoro::Task<void> Conversation::observeActivity(CancellationToken token, CancellationToken alive)
{
    const QUuid observation = QUuid::createUuid();
    m_activityObservation = observation;
    setActivity(std::nullopt);
    write(m_activityError, std::nullopt, &Conversation::activityErrorChanged);
    const QPointer<Conversation> self(this);
    const auto onChange = [self, observation](SessionActivity activity) {
        return deliverActivity(self, std::move(activity), observation);
    };
    while (!token.isCancelled() && m_activityObservation == observation) {
        std::exception_ptr failure;
        try {
            co_await m_client.observeActivity(m_id, onChange, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.isCancelled())
            co_return;
        if (failure) {
            if (token.isCancelled() || m_activityObservation != observation)
                break;
            setActivity(std::nullopt);
            write(m_activityError, failureMessage(failure), &Conversation::activityErrorChanged);
        }
        bool slept = true;
        try {
            co_await sleep(activityRetryDelay, token);
        } catch (...) {
            slept = false;
        }
        if (alive.isCancelled())
            co_return;
        if (!slept)
            break;
    }
    endActivityObservation(observation);
}

QCoro::Task<void> Conversation::deliverActivity(
    QPointer<Conversation> conversation, SessionActivity activity, QUuid observation)
{
    if (conversation)
        conversation->applyActivity(activity, observation);
    co_return;
}

void Conversation::applyActivity(const SessionActivity &activity, const QUuid &observation)
{
    if (m_activityObservation != observation)
        return;
    setActivity(activity);
    write(m_activityError, std::nullopt, &Conversation::activityErrorChanged);
    if (activity.state != SessionActivity::State::idle)
        write(m_hasSubmittedPrompt, true, &Conversation::hasSubmittedPromptChanged);
}

void Conversation::endActivityObservation(const QUuid &observation)
{
    if (m_activityObservation != observation)
        return;
    setActivity(std::nullopt);
    m_activityObservation.reset();
}

QCoro::Task<void> Conversation::loadUsage(CancellationToken token, CancellationToken alive)
{
    JSONValue usage;
    try {
        usage = co_await m_client.usage(m_id, token);
    } catch (...) {
        // The counters keep their values; usage arriving with replies updates them.
        co_return;
    }
    if (alive.isCancelled() || token.isCancelled())
        co_return;
    applyUsage(usage);
}

void Conversation::applyUsage(const JSONValue &usage)
{
    const auto numberOf = [&](QStringView key, QStringView fallback) {
        const auto number = usage[key].number();
        return number ? number : usage[fallback].number();
    };
    const auto used = numberOf(u"context_used", u"context_tokens");
    const auto maximum = numberOf(u"context_max", u"context_length");
    if (!maximum || !used)
        return;
    // 2^63: the first value a 64-bit count cannot hold.
    constexpr double countLimit = 9223372036854775808.0;
    if (!std::isfinite(*used) || !std::isfinite(*maximum) || *used < 0 || *maximum <= 0 || *maximum >= countLimit)
        return;
    write(m_contextUsed, qint64(std::min(*used, *maximum)), &Conversation::contextUsedChanged);
    write(m_contextMaximum, qint64(*maximum), &Conversation::contextMaximumChanged);
}

QCoro::Task<void> Conversation::keepHistoryFresh(CancellationToken token, CancellationToken alive)
{
    std::exception_ptr failure;
    try {
        co_await refreshHistory(token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.isCancelled())
        co_return;
    // The first pass never stops the polling, whatever it failed with.
    if (failure && !token.isCancelled())
        write(m_historyError, failureMessage(failure), &Conversation::historyErrorChanged);

    // The wait before the next poll: 2 s after a success, doubled after each failure up to 15 s.
    Clock::Duration interval = pollInterval;
    for (;;) {
        try {
            co_await sleep(interval, token);
        } catch (...) {
            co_return;
        }
        if (token.isCancelled())
            co_return;
        failure = nullptr;
        try {
            co_await refreshHistory(token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.isCancelled() || token.isCancelled())
            co_return;
        if (!failure) {
            interval = pollInterval;
            continue;
        }
        write(m_historyError, failureMessage(failure), &Conversation::historyErrorChanged);
        if (stopsPolling(failure))
            co_return;
        interval = std::min(interval * 2, longestPollInterval);
    }
}

QCoro::Task<void> Conversation::refreshHistory(CancellationToken token)
{
    // Preview mode never contacts a server.
    if (m_isPreview)
        co_return;
    const CancellationToken alive = lifetime();
    for (;;) {
        token.throwIfCancelled();
        if (m_historyRead) {
            const HistoryRead read = *m_historyRead;
            std::exception_ptr failure;
            try {
                co_await read.task.wait(token);
            } catch (...) {
                failure = std::current_exception();
            }
            if (alive.isCancelled())
                throw CancelledError();
            const bool abandoned = read.cancellation.isCancelled();
            if (!failure)
                finishHistoryRead(read.id);
            token.throwIfCancelled();
            // The read's owner gave up: start or join a fresh read instead of failing with it.
            if (abandoned) {
                finishHistoryRead(read.id);
                continue;
            }
            if (failure)
                std::rethrow_exception(failure);
            co_return;
        }

        const QUuid id = QUuid::createUuid();
        // Only the first read of a chat shows the loading state: a poll never blocks sending.
        write(m_isLoading, m_messages.isEmpty() && !m_loaded, &Conversation::isLoadingChanged);
        const CancellationSource cancellation = CancellationSource::linkedTo({alive});
        const CancellationToken readToken = cancellation.token();
        const auto task = SharedTask<void>::start(
            [this, readToken, alive](CancellationToken) { return readHistory(readToken, alive); });
        m_historyRead = HistoryRead{id, task, cancellation};
        std::exception_ptr failure;
        try {
            co_await task.wait(token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (token.isCancelled() && !task.isFinished()) {
            // The caller gave up: the read is cancelled with it, and waits for it to end.
            cancellation.cancel();
            try {
                co_await task.wait();
            } catch (...) {
                // The caller's cancellation is what it fails with.
            }
        }
        if (alive.isCancelled())
            throw CancelledError();
        finishHistoryRead(id);
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
}

QCoro::Task<void> Conversation::readHistory(CancellationToken token, CancellationToken alive)
{
    const QPointer<Conversation> self(this);
    std::optional<ChunkedList<ChatMessage>> history;
    std::exception_ptr failure;
    try {
        if (m_loaded) {
            history = co_await m_client.refreshMessages(m_id, m_transcript.history(), token);
        } else {
            const auto onPage
                = [self, token](ChunkedList<ChatMessage> page) { return deliverPage(self, std::move(page), token); };
            history = co_await m_client.messageHistory(m_id, onPage, token);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.isCancelled())
        throw CancelledError();
    if (!failure && token.isCancelled())
        failure = std::make_exception_ptr(CancelledError());
    if (failure) {
        endHistoryLoading();
        std::rethrow_exception(failure);
    }
    applyHistory(*history);
    m_loaded = true;
    endHistoryLoading();
}

QCoro::Task<void> Conversation::deliverPage(
    QPointer<Conversation> conversation, ChunkedList<ChatMessage> page, CancellationToken token)
{
    token.throwIfCancelled();
    if (conversation)
        conversation->applyPage(page);
    co_return;
}

void Conversation::applyPage(const ChunkedList<ChatMessage> &page)
{
    const ChunkedList<ChatMessage> &history = m_transcript.history();
    ChunkedList<ChatMessage> merged = page;
    // A page that ends with the history shown (older messages put before it) starts with messages
    // the history does not hold: the read hands on only messages it had not seen.
    const bool olderPage = ChunkedList<ChatMessage>::sharedSuffix(history, page) == history.size();
    if (!page.isEmpty() && !history.isEmpty() && !olderPage) {
        const QString &first = page.constFirst().id;
        const auto found = std::find_if(
            history.cbegin(), history.cend(), [&](const ChatMessage &message) { return message.id == first; });
        if (found != history.cend())
            merged = history.first(found.index()) + page;
    }
    applyHistory(merged);
    write(m_isLoading, false, &Conversation::isLoadingChanged);
    write(m_isLoadingEarlierMessages, page.size() >= historyPageSize, &Conversation::isLoadingEarlierMessagesChanged);
}

void Conversation::applyHistory(const ChunkedList<ChatMessage> &history)
{
    // What a streaming reply left to show goes first: then the live turns at the end are as they
    // were shown, and the history read regroups only what it changed before them.
    if (m_presentation)
        flushPresentation();
    m_transcript.update(history);
    if (showsTranscript()) {
        // The chat shows the transcript's messages already: the next republish starts at their
        // end instead of comparing the whole chat again.
        m_transcript.clearChanges();
        m_messagesFollowTranscript = true;
    } else {
        flushPresentation();
    }
    write(m_historyError, std::nullopt, &Conversation::historyErrorChanged);
    if (m_recoverableSendError) {
        if (m_error == m_recoverableSendError)
            setError(std::nullopt);
        m_recoverableSendError.reset();
    }
    forgetRetiredTools();
}

void Conversation::finishHistoryRead(const QUuid &id)
{
    if (m_historyRead && m_historyRead->id == id)
        m_historyRead.reset();
}

void Conversation::endHistoryLoading()
{
    write(m_isLoading, false, &Conversation::isLoadingChanged);
    write(m_isLoadingEarlierMessages, false, &Conversation::isLoadingEarlierMessagesChanged);
}
