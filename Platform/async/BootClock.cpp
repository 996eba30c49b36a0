/*
 * Measures time and sleeps on CLOCK_BOOTTIME. A sleep keeps a BootTimer in the coroutine frame;
 * its timerfd triggers a QSocketNotifier, which resolves the Completion that the coroutine awaits.
 * Cancellation ends that wait with an exception, and on either path the timer's destructor
 * releases the descriptor.
 */
#include "BootClock.h"

#include "Completion.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <system_error>

namespace {

// A one-shot timerfd watched by the event loop.
class BootTimer
{
public:
    explicit BootTimer(Clock::Duration duration)
        : m_fd(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), "timerfd_create");
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
        itimerspec timerSpec{};
        // Whole seconds and the remaining nanoseconds go in separate fields: 1.5 s gives tv_sec 1
        // and tv_nsec 500000000.
        timerSpec.it_value.tv_sec = seconds.count();
        timerSpec.it_value.tv_nsec = (duration - seconds).count();
        if (timerfd_settime(m_fd, 0, &timerSpec, nullptr) != 0) {
            // close() may overwrite errno, so it is saved first.
            const int error = errno;
            ::close(m_fd);
            throw std::system_error(error, std::generic_category(), "timerfd_settime");
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            // The descriptor is not read and stays readable, so an enabled notifier would keep
            // firing.
            m_notifier->setEnabled(false);
            m_fired.resolve();
        });
    }
    BootTimer(const BootTimer &) = delete;
    BootTimer &operator=(const BootTimer &) = delete;
    ~BootTimer()
    {
        // The notifier must go before the descriptor it watches is closed.
        m_notifier.reset();
        ::close(m_fd);
    }

    const Completion<void> &fired() const { return m_fired; }

private:
    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Completion<void> m_fired;
};

} // namespace

Clock::Duration BootClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

QCoro::Task<void> BootClock::sleep(Duration duration, CancellationToken token)
{
    token.throwIfCancelled();
    // An all-zero it_value would disarm the timer, and the wait would not end by itself.
    if (duration <= Duration::zero())
        co_return;
    BootTimer timer(duration);
    co_await timer.fired().wait(token);
}

std::shared_ptr<Clock> Clock::system()
{
    static const auto clock = std::make_shared<BootClock>();
    return clock;
}
