#pragma once

#include "CancellationToken.h"
#include "Detach.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

// A coroutine that runs while a key holds: setting a different key cancels the running one and
// starts the work anew for the new key; clearing the key or destroying the KeyedTask cancels it.
// The work must not be a capturing lambda coroutine (its captures would die with this object);
// let it call a member coroutine that takes the key and token by value.
template <typename Key> class KeyedTask
{
public:
    using Work = std::function<QCoro::Task<void>(Key, CancellationToken)>;

    KeyedTask(Work work, FailureHandler onFailure)
        : m_work(std::move(work))
        , m_onFailure(std::move(onFailure))
    { }
    KeyedTask(const KeyedTask &) = delete;
    KeyedTask &operator=(const KeyedTask &) = delete;
    ~KeyedTask() { stop(); }

    const std::optional<Key> &key() const { return m_key; }

    void setKey(std::optional<Key> key)
    {
        if (key == m_key)
            return;
        stop();
        m_key = std::move(key);
        if (!m_key)
            return;
        m_running = CancellationSource();
        detach(m_work(*m_key, m_running->token()), m_onFailure);
    }

    // Starts the work again for the current key, even though it did not change.
    void restart()
    {
        auto key = std::exchange(m_key, std::nullopt);
        setKey(std::move(key));
    }

    void stop()
    {
        if (m_running)
            m_running->cancel();
        m_running.reset();
        m_key.reset();
    }

private:
    Work m_work;
    FailureHandler m_onFailure;
    std::optional<Key> m_key;
    std::optional<CancellationSource> m_running;
};
