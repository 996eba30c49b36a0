/*
 * Runs a model change as a detached coroutine and reports its outcome through finished. The
 * coroutine is a free function with guarded pointers, since the choice and the conversation can
 * both be destroyed during the wait.
 */
#include "chat/ModelChoice.h"

#include "async/Detach.h"
#include "conversation/Conversation.h"
#include "conversation/Failure.h"

namespace {

QCoro::Task<void> change(
    QPointer<ModelChoice> choice, QPointer<Conversation> conversation, ModelSelection selection, bool confirmed)
{
    const bool applied = co_await conversation->changeModel(std::move(selection), confirmed);
    // Both pointers are tested again after the wait; a change not applied emits false.
    if (choice && conversation)
        Q_EMIT choice->finished(applied && !conversation->modelNotice());
}

} // namespace

Conversation *ModelChoice::conversation() const
{
    return m_conversation;
}

void ModelChoice::setConversation(Conversation *conversation)
{
    if (m_conversation == conversation)
        return;
    m_conversation = conversation;
    Q_EMIT conversationChanged();
}

void ModelChoice::choose(const QString &provider, const QString &model, bool confirmed)
{
    if (!m_conversation)
        return;
    ModelSelection selection{provider, model};
    detach(change(this, m_conversation, std::move(selection), confirmed), Failure::report);
}
