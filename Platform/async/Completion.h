/*
 * Hands one outcome to coroutines that start waiting before or after it exists. An Awaiter that
 * has to suspend puts a pointer to its own Waiter in the shared State; settle() or the token's
 * callback later takes it out and queues the coroutine through resumeLater(). Whichever comes
 * first sets the scheduled flag, which fixes the result for that awaiter and prevents a second
 * resume. The value or error must be stored before settle() is called.
 */
#pragma once

#include "CancellationToken.h"
#include "ResumeLater.h"
#include "errors/CancelledError.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

// A one-shot result: resolved or rejected exactly once; later attempts are ignored. Any number of
// coroutines may await it; each gets a copy of the value or the error. An awaiter whose token is
// cancelled stops waiting with CancelledError without affecting the completion or other awaiters.
// Copies share one state.
template <typename T> class Completion
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // Lives inside the Awaiter; State only points to it and does not own it.
    struct Waiter
    {
        std::coroutine_handle<> handle;
        bool scheduled = false;
        bool cancelled = false;
    };

    struct State
    {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<Waiter *> waiters;

        void settle()
        {
            done = true;
            // The list is emptied first, so State keeps no pointer to an Awaiter whose coroutine
            // is about to run on and destroy it.
            auto ready = std::move(waiters);
            waiters.clear();
            for (Waiter *waiter : ready) {
                waiter->scheduled = true;
                resumeLater(waiter->handle);
            }
        }
    };

public:
    class Awaiter
    {
    public:
        Awaiter(std::shared_ptr<State> state, CancellationToken token)
            : m_state(std::move(state))
            , m_token(std::move(token))
        { }
        // Moving is valid only before suspension, because await_suspend() hands out the addresses
        // of this object and of m_waiter.
        Awaiter(Awaiter &&) = default;
        Awaiter(const Awaiter &) = delete;
        Awaiter &operator=(const Awaiter &) = delete;

        bool await_ready() noexcept
        {
            // Checked before done, so a token that is already cancelled gives CancelledError even
            // when a result is available.
            if (m_token.isCancelled()) {
                m_waiter.cancelled = true;
                return true;
            }
            return m_state->done;
        }

        void await_suspend(std::coroutine_handle<> handle)
        {
            m_waiter.handle = handle;
            m_state->waiters.push_back(&m_waiter);
            m_registration = m_token.onCancel([this] {
                // settle() has already queued this coroutine: the outcome stands, and the handle
                // must not be resumed twice.
                if (m_waiter.scheduled)
                    return;
                auto &waiters = m_state->waiters;
                // If the pointer stayed in the list, a later settle() would queue the same
                // coroutine again.
                waiters.erase(std::remove(waiters.begin(), waiters.end(), &m_waiter), waiters.end());
                m_waiter.scheduled = true;
                m_waiter.cancelled = true;
                resumeLater(m_waiter.handle);
            });
        }

        T await_resume()
        {
            // The callback captures this, so it is unregistered before the awaiter goes away.
            m_registration.reset();
            if (m_waiter.cancelled)
                throw CancelledError();
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            // Copied rather than moved out, since other awaiters read the same value.
            if constexpr (!std::is_void_v<T>)
                return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
        CancellationToken m_token;
        Waiter m_waiter;
        CancellationToken::Registration m_registration;
    };

    Completion()
        : m_state(std::make_shared<State>())
    { }

    bool isDone() const { return m_state->done; }

    // U makes the signature depend on the call, so a Completion of void can be instantiated
    // without forming a void parameter.
    template <typename U = T>
    requires(!std::is_void_v<U>) bool resolve(U value) const
    {
        if (m_state->done)
            return false;
        m_state->value.emplace(std::move(value));
        m_state->settle();
        return true;
    }

    template <typename U = T>
    requires std::is_void_v<U>
    bool resolve() const
    {
        if (m_state->done)
            return false;
        m_state->value.emplace();
        m_state->settle();
        return true;
    }

    bool reject(std::exception_ptr error) const
    {
        if (m_state->done)
            return false;
        m_state->error = std::move(error);
        m_state->settle();
        return true;
    }

    // The inner call passes a std::exception_ptr, for which the non-template overload wins, so it
    // does not recurse.
    template <typename E> bool reject(E error) const { return reject(std::make_exception_ptr(std::move(error))); }

    Awaiter wait(CancellationToken token = {}) const { return Awaiter(m_state, std::move(token)); }

    // Compares identity, not outcome; KeyedMutex uses it to find a waiter's turn in its queue.
    friend bool operator==(const Completion &a, const Completion &b) { return a.m_state == b.m_state; }

private:
    std::shared_ptr<State> m_state;
};
