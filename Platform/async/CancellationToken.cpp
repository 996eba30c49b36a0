/*
 * Shares one cancelled flag and a table of callbacks between sources, tokens and registrations.
 * onCancel() files a callback under a fresh id, the Registration removes it by that id, and
 * cancel() runs those still filed. Sources and tokens own the state, while registrations hold it
 * weakly and do not prolong its life.
 */
#include "CancellationToken.h"

#include "errors/CancelledError.h"

#include <utility>
#include <vector>

namespace detail {

struct CancellationState
{
    bool cancelled = false;
    // Starts at 1 so that id 0 can stand for no registration.
    quint64 nextID = 1;
    std::map<quint64, std::function<void()>> callbacks;
    std::vector<CancellationToken::Registration> parentLinks;

    void cancel()
    {
        if (cancelled)
            return;
        // Set before the callbacks run, so a nested cancel() returns at once and a nested
        // onCancel() registers nothing.
        cancelled = true;
        parentLinks.clear();
        // A callback may reset registrations, which erases from the map, so the loop walks a
        // moved-out map instead. Ids ascend, which makes the callbacks run in registration order.
        auto pending = std::move(callbacks);
        callbacks.clear();
        for (auto &entry : pending)
            entry.second();
    }
};

} // namespace detail

CancellationToken::Registration::Registration(std::weak_ptr<detail::CancellationState> state, quint64 id)
    : m_state(std::move(state))
    , m_id(id)
{ }

CancellationToken::Registration::Registration(Registration &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{ }

CancellationToken::Registration &CancellationToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationToken::Registration::~Registration()
{
    reset();
}

void CancellationToken::Registration::reset()
{
    if (auto state = m_state.lock())
        state->callbacks.erase(m_id);
    m_state.reset();
    m_id = 0;
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : m_state(std::move(state))
{ }

bool CancellationToken::isCancelled() const
{
    return m_state && m_state->cancelled;
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!m_state || m_state->cancelled)
        return {};
    const quint64 id = m_state->nextID++;
    m_state->callbacks.emplace(id, std::move(callback));
    return Registration(m_state, id);
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{ }

CancellationSource CancellationSource::linkedTo(std::initializer_list<CancellationToken> parents)
{
    CancellationSource source;
    // The parent stores the callback below, so a strong pointer in it would keep the linked state
    // alive for as long as the callback is registered.
    std::weak_ptr<detail::CancellationState> weak = source.m_state;
    for (const CancellationToken &parent : parents) {
        // For parents A and B with B already cancelled, the link to A is made first and then
        // dropped again by cancel().
        if (parent.isCancelled()) {
            source.cancel();
            return source;
        }
        source.m_state->parentLinks.push_back(parent.onCancel([weak] {
            if (auto state = weak.lock())
                state->cancel();
        }));
    }
    return source;
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

void CancellationSource::cancel() const
{
    m_state->cancel();
}

bool CancellationSource::isCancelled() const
{
    return m_state->cancelled;
}
