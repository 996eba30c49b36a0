#pragma once

#include "CancellationToken.h"
#include "Completion.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <deque>
#include <memory>

// Runs operations one at a time per key, in the order they asked: lock() ends once every
// earlier holder of the key has let it go. Operations on different keys do not wait for each
// other. A waiter whose token is cancelled leaves the queue with CancelledError.
class KeyedMutex
{
    struct State
    {
        // A key is present while it is held; its queue holds the waiters in order.
        QHash<QString, std::deque<Completion<void>>> queues;

        void release(const QString &key);
    };

public:
    // Holds the key until it goes (or is reset); move-only.
    class Lock
    {
    public:
        Lock() = default;
        Lock(Lock &&other) noexcept;
        Lock &operator=(Lock &&other) noexcept;
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
        ~Lock();

        void reset();

    private:
        friend class KeyedMutex;
        Lock(std::weak_ptr<State> state, QString key);

        std::weak_ptr<State> m_state;
        QString m_key;
    };

    KeyedMutex();

    QCoro::Task<Lock> lock(QString key, CancellationToken token = {});
    bool isLocked(const QString &key) const { return m_state->queues.contains(key); }

private:
    std::shared_ptr<State> m_state;
};
