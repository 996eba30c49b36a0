#pragma once

#include "CancellationToken.h"
#include "ResumeLater.h"
#include "errors/CancelledError.h"

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QtGlobal>

// An unbounded first-in first-out stream for one consumer at a time. The producer never waits.
// The stream ends with finish() (next() then yields no value) or with fail() (next() then throws
// the error); elements pushed before the end are delivered first. Copies share one state, so a
// producer can keep a copy as its sink while the consumer reads another.
template <typename T> class AsyncQueue
{
    struct State
    {
        std::deque<T> items;
        bool ended = false;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool *waiterCancelled = nullptr;

        void wake()
        {
            if (auto handle = std::exchange(waiter, {})) {
                waiterCancelled = nullptr;
                resumeLater(handle);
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
        Awaiter(Awaiter &&) = default;
        Awaiter(const Awaiter &) = delete;
        Awaiter &operator=(const Awaiter &) = delete;

        bool await_ready() noexcept
        {
            if (m_token.isCancelled()) {
                m_cancelled = true;
                return true;
            }
            return !m_state->items.empty() || m_state->ended;
        }

        void await_suspend(std::coroutine_handle<> handle)
        {
            if (m_state->waiter)
                throw std::logic_error("AsyncQueue has one consumer at a time");
            m_state->waiter = handle;
            m_state->waiterCancelled = &m_cancelled;
            m_registration = m_token.onCancel([this] {
                if (!m_state->waiter)
                    return;
                *m_state->waiterCancelled = true;
                m_state->wake();
            });
        }

        std::optional<T> await_resume()
        {
            m_registration.reset();
            if (m_cancelled)
                throw CancelledError();
            if (!m_state->items.empty()) {
                T item(std::move(m_state->items.front()));
                m_state->items.pop_front();
                return item;
            }
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            return std::nullopt;
        }

    private:
        std::shared_ptr<State> m_state;
        CancellationToken m_token;
        bool m_cancelled = false;
        CancellationToken::Registration m_registration;
    };

    AsyncQueue()
        : m_state(std::make_shared<State>())
    { }

    // Elements pushed after the end are dropped.
    void push(T item) const
    {
        if (m_state->ended)
            return;
        m_state->items.push_back(std::move(item));
        m_state->wake();
    }

    void finish() const { end({}); }
    void fail(std::exception_ptr error) const { end(std::move(error)); }
    template <typename E> void fail(E error) const { end(std::make_exception_ptr(std::move(error))); }

    bool isEnded() const { return m_state->ended; }
    qsizetype bufferedCount() const { return qsizetype(m_state->items.size()); }

    // The next element, or no value once the stream has finished.
    Awaiter next(CancellationToken token = {}) const { return Awaiter(m_state, std::move(token)); }

    friend bool operator==(const AsyncQueue &a, const AsyncQueue &b) { return a.m_state == b.m_state; }

private:
    void end(std::exception_ptr error) const
    {
        if (m_state->ended)
            return;
        m_state->ended = true;
        m_state->error = std::move(error);
        m_state->wake();
    }

    std::shared_ptr<State> m_state;
};
