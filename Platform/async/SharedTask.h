#pragma once

#include "CancellationToken.h"
#include "Completion.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <memory>
#include <type_traits>

// Single flight: one running operation whose outcome every caller awaits. The work starts when
// the task is started; each waiter may stop waiting with its own token without stopping the work;
// only cancel() stops the work itself. Copies share the same operation.
template <typename T> class SharedTask
{
    struct State
    {
        Completion<T> completion;
        CancellationSource cancellation;
    };

public:
    SharedTask() = default;

    // work: callable taking a CancellationToken and returning QCoro::Task<T>.
    template <typename Work>
    requires std::invocable<Work, CancellationToken>
    static SharedTask start(Work work)
    {
        SharedTask task;
        task.m_state = std::make_shared<State>();
        run(task.m_state->completion, task.m_state->cancellation.token(), std::move(work));
        return task;
    }

    bool isValid() const { return bool(m_state); }
    bool isFinished() const { return m_state && m_state->completion.isDone(); }

    auto wait(CancellationToken token = {}) const { return m_state->completion.wait(std::move(token)); }
    void cancel() const
    {
        if (m_state)
            m_state->cancellation.cancel();
    }

    friend bool operator==(const SharedTask &a, const SharedTask &b) { return a.m_state == b.m_state; }

private:
    template <typename Work> static QCoro::Task<void> run(Completion<T> completion, CancellationToken token, Work work)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await work(token);
                completion.resolve();
            } else {
                completion.resolve(co_await work(token));
            }
        } catch (...) {
            completion.reject(std::current_exception());
        }
    }

    std::shared_ptr<State> m_state;
};
