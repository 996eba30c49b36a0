// Answering the agent's approval and secure-input requests.
#include "api/DashboardServer.h"
#include "conversation/Conversation.h"
#include "conversation/Failure.h"
#include "conversation/StatusLine.h"
#include "support/FailureMessage.h"

QCoro::Task<void> Conversation::resolveApproval(QString choice)
{
    const std::optional<PendingApproval> approval = pendingApproval();
    if (!m_runID || !approval || !approval->choices.contains(choice) || m_isResolvingApproval)
        co_return;
    write(m_isResolvingApproval, true, &Conversation::isResolvingApprovalChanged);
    const CancellationToken alive = lifetime();
    std::exception_ptr failure;
    try {
        // The run's session id names the gateway the request came on.
        co_await m_client.approve(*m_runID, choice, approval->requestID, alive);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.isCancelled())
        co_return;
    if (failure) {
        // The approval stays pending, so that it can be answered again.
        setError(failureMessage(failure));
    } else {
        QList<PendingApproval> approvals = m_approvals;
        approvals.removeAll(*approval);
        write(m_approvals, std::move(approvals), &Conversation::approvalsChanged);
        // A secure-input request still waiting is named rather than hidden behind "Working…".
        const QString status = !m_approvals.isEmpty()
            ? StatusLine::waitingForApproval()
            : (!m_secureInputs.isEmpty() ? StatusLine::waitingForSecureInput() : StatusLine::working());
        write(m_status, status, &Conversation::statusChanged);
    }
    write(m_isResolvingApproval, false, &Conversation::isResolvingApprovalChanged);
}

QCoro::Task<void> Conversation::submitSecureInput(SecureInputRequest request, QString value, bool confirmedUnencrypted)
{
    if (!m_isSending || m_secureInputs.isEmpty() || m_secureInputs.constFirst() != request || m_resolvingSecureInputID)
        co_return;
    // A secret goes out in the clear only with the user's consent for this request; skipping
    // sends nothing secret.
    if (!value.isEmpty() && !confirmedUnencrypted && !isEncryptedConnection())
        co_return;
    write(m_resolvingSecureInputID, request.id, &Conversation::resolvingSecureInputIDChanged);
    const CancellationToken alive = lifetime();
    std::exception_ptr failure;
    try {
        co_await m_client.answerSecureInput(request, m_id, std::move(value), alive);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.isCancelled())
        co_return;
    const auto removeRequest = [&] {
        QList<SecureInputRequest> requests = m_secureInputs;
        requests.removeIf([&](const SecureInputRequest &pending) { return pending.id == request.id; });
        setSecureInputs(std::move(requests));
    };
    if (!failure) {
        removeRequest();
        const QString status = !m_secureInputs.isEmpty()
            ? StatusLine::waitingForSecureInput()
            : (!m_approvals.isEmpty() ? StatusLine::waitingForApproval() : StatusLine::working());
        write(m_status, status, &Conversation::statusChanged);
    } else if (Failure::is(failure, VoderiError::Kind::secureInputUnavailable)) {
        // The request has ended: only a new one from the agent brings the card back.
        removeRequest();
        setError(VoderiError(VoderiError::Kind::secureInputUnavailable).message());
    } else {
        // Any other failure leaves the request pending, to be answered again.
        setError(failureMessage(failure));
    }
    write(m_resolvingSecureInputID, std::nullopt, &Conversation::resolvingSecureInputIDChanged);
}

bool Conversation::isEncryptedConnection() const
{
    return m_client.server() && m_client.server()->connection().serverURL.toLower().startsWith(u"https://");
}
