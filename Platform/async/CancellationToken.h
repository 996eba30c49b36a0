#pragma once

#include <QtGlobal>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

namespace detail {
struct CancellationState;
}

// Observes whether an operation has been asked to stop. A default-constructed token is never
// cancelled. Everything here lives on one thread (the GUI thread); there are no locks.
class CancellationToken
{
public:
    // Keeps a callback registered until it is destroyed or reset.
    class Registration
    {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();

        void reset();

    private:
        friend class CancellationToken;
        Registration(std::weak_ptr<detail::CancellationState> state, quint64 id);

        std::weak_ptr<detail::CancellationState> m_state;
        quint64 m_id = 0;
    };

    CancellationToken() = default;

    bool isCancelled() const;
    // Throws CancelledError when cancelled.
    void throwIfCancelled() const;

    // Calls the callback once, synchronously, when the token is cancelled. The callback is never
    // called when the token is already cancelled at registration; check isCancelled() first.
    // Callbacks must not destroy the token's source.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);

    std::shared_ptr<detail::CancellationState> m_state;
};

// The side that cancels. Copies share one state. Destroying a source does not cancel it.
class CancellationSource
{
public:
    CancellationSource();

    // A source that is also cancelled when any of the parent tokens is (at once, if one already is).
    static CancellationSource linkedTo(std::initializer_list<CancellationToken> parents);

    CancellationToken token() const;
    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};
