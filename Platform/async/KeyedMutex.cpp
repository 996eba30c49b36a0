/*
 * Passes a key from holder to waiter through a queue of Completions. lock() takes a free key at
 * once by inserting an empty queue; otherwise it appends a turn and awaits it. Destroying or
 * resetting a Lock calls release(), which resolves the front turn or, with no waiters, erases the
 * key.
 */
#include "KeyedMutex.h"

#include <algorithm>

void KeyedMutex::State::release(const QString &key)
{
    const auto queue = queues.find(key);
    if (queue == queues.end())
        return;
    if (queue->empty()) {
        queues.erase(queue);
        return;
    }
    // The key passes straight to the next waiter; it is never free in between.
    const Completion<void> next = queue->front();
    // With A holding and B and C queued, A's release makes B the holder and leaves C in the queue.
    queue->pop_front();
    next.resolve();
}

KeyedMutex::Lock::Lock(std::weak_ptr<State> state, QString key)
    : m_state(std::move(state))
    , m_key(std::move(key))
{ }

KeyedMutex::Lock::Lock(Lock &&other) noexcept
    : m_state(std::exchange(other.m_state, {}))
    , m_key(std::move(other.m_key))
{ }

KeyedMutex::Lock &KeyedMutex::Lock::operator=(Lock &&other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::exchange(other.m_state, {});
        m_key = std::move(other.m_key);
    }
    return *this;
}

KeyedMutex::Lock::~Lock()
{
    reset();
}

void KeyedMutex::Lock::reset()
{
    // The exchange empties m_state, so a second reset() cannot release a key that another holder
    // now has.
    if (const auto state = std::exchange(m_state, {}).lock())
        state->release(m_key);
}

KeyedMutex::KeyedMutex()
    : m_state(std::make_shared<State>())
{ }

QCoro::Task<KeyedMutex::Lock> KeyedMutex::lock(QString key, CancellationToken token)
{
    token.throwIfCancelled();
    const auto state = m_state;
    const auto queue = state->queues.find(key);
    if (queue == state->queues.end()) {
        state->queues.insert(key, {});
        co_return Lock(state, key);
    }
    const Completion<void> turn;
    queue->push_back(turn);
    try {
        co_await turn.wait(token);
    } catch (...) {
        // A cancelled waiter resumes on a later event loop turn; until then its turn is still
        // queued, and a release can resolve it.
        if (turn.isDone()) {
            // The key reached this waiter as it gave up: pass it on.
            state->release(key);
        } else {
            // Looked up again because the hash may have changed during the wait, invalidating the
            // earlier iterator.
            auto &waiters = state->queues[key];
            waiters.erase(std::find(waiters.begin(), waiters.end(), turn));
        }
        throw;
    }
    co_return Lock(state, key);
}
