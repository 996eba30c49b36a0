// Stopping a running reply and steering it with further instructions.
#include "async/Detach.h"
#include "async/ResumeLater.h"
#include "conversation/Conversation.h"
#include "conversation/Failure.h"
#include "support/FailureMessage.h"

using namespace Qt::StringLiterals;

QCoro::Task<void> Conversation::stop()
{
    const CancellationToken alive = lifetime();
    std::exception_ptr failure;
    if (m_activity && m_activity->state != SessionActivity::State::idle) {
        // Whoever started the reply: another device or a scheduled job is stopped as well.
        const SessionActivity activity = *m_activity;
        try {
            co_await m_client.stop(activity, m_id, alive);
        } catch (...) {
            failure = std::current_exception();
        }
    } else if (m_runID) {
        const QString runID = *m_runID;
        try {
            co_await m_client.stop(runID, alive);
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        // The server knows no run yet: only the local send can end.
        setSecureInputs({});
        cancelTask();
        co_return;
    }
    if (alive.isCancelled())
        co_return;
    if (failure)
        setError(failureMessage(failure));
    else
        write(m_status, u"Stopping…"_s, &Conversation::statusChanged);
}

void Conversation::steer()
{
    const QString text = m_draft.trimmed();
    if (text.isEmpty() || !m_attachments.isEmpty() || !canSteer())
        return;
    const std::optional<SessionActivity> snapshot = m_activity;
    write(m_isSteering, true, &Conversation::isSteeringChanged);
    write(m_steeringNotice, std::nullopt, &Conversation::steeringNoticeChanged);
    setError(std::nullopt);
    setDraft(QString());
    write(m_sentMessageCount, m_sentMessageCount + 1, &Conversation::sentMessageCountChanged);
    detach(deliverSteering(text, snapshot, m_composerRevision, lifetime()), Failure::report);
}

QCoro::Task<void> Conversation::deliverSteering(
    QString text, std::optional<SessionActivity> snapshot, qint64 revision, CancellationToken alive)
{
    co_await NextLoopTurn{};
    if (alive.isCancelled())
        co_return;
    std::exception_ptr failure;
    if (!m_isPreview) {
        try {
            if (!snapshot)
                throw VoderiError(VoderiError::Kind::activityUnavailable);
            co_await m_client.steer(text, m_id, *snapshot, alive);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.isCancelled())
            co_return;
    }
    if (failure) {
        setError(failureMessage(failure));
        // The server may have taken uncertain steering: it is not offered again.
        if (!Failure::is(failure, VoderiError::Kind::steeringUncertain) && m_composerRevision == revision)
            setDraft(text);
    } else if (isBusy()) {
        // Accepted after the response ended, it has nothing left to speak of.
        write(m_steeringNotice, u"Steering accepted by Voderi."_s, &Conversation::steeringNoticeChanged);
    }
    if (!m_isPreview) {
        try {
            co_await refreshHistory(alive);
        } catch (...) {
            // The polling reports history failures.
        }
        if (alive.isCancelled())
            co_return;
    }
    write(m_isSteering, false, &Conversation::isSteeringChanged);
}
