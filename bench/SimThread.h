#pragma once

#include "SimServer.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <optional>
#include <type_traits>

// voderi-sim on a thread of its own, so that what a benchmark measures on the GUI thread is the
// application's work and not the server's answers. Every call reaches the server on its thread
// and waits for it there.
class SimThread
{
public:
    explicit SimThread(SimData data)
        : m_caller(QThread::currentThread())
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        run([&] { m_sim = std::make_unique<SimServer>(std::move(data)); });
    }
    ~SimThread()
    {
        run([&] {
            m_sim.reset();
            m_context.moveToThread(m_caller);
        });
        m_thread.quit();
        m_thread.wait();
    }
    SimThread(const SimThread &) = delete;
    SimThread &operator=(const SimThread &) = delete;

    // Runs `action(server)` on the server's thread and returns what it returns.
    template <typename Action> auto with(Action action)
    {
        using Result = std::invoke_result_t<Action, SimServer &>;
        if constexpr (std::is_void_v<Result>) {
            run([&] { action(*m_sim); });
        } else {
            std::optional<Result> result;
            run([&] { result.emplace(action(*m_sim)); });
            return std::move(*result);
        }
    }

private:
    template <typename Function> void run(Function function)
    {
        QMetaObject::invokeMethod(&m_context, function, Qt::BlockingQueuedConnection);
    }

    QThread *m_caller;
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<SimServer> m_sim;
};
