#pragma once

#include "companion/PushDestination.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The process's one push component, created on first use on the GUI thread. The application
// model installs two callbacks: `open` takes the user to a pushed chat, `isOpen` tells whether a
// pushed chat is on screen (a shown chat needs no notification).
class PushNotifications
{
public:
    using OpenHandler = std::function<QCoro::Task<void>(PushDestination)>;
    using IsOpenHandler = std::function<bool(const PushDestination &)>;

    static PushNotifications &instance();

    const OpenHandler &open() const { return m_open; }
    // A destination that waited for a handler is handed to the new one.
    void setOpen(OpenHandler handler);
    const IsOpenHandler &isOpen() const { return m_isOpen; }
    void setIsOpen(IsOpenHandler handler);

    // A notification the user opened: handed to `open`, or kept until there is one.
    void deliver(PushDestination destination);
    const std::optional<PushDestination> &pendingDestination() const { return m_pendingDestination; }

private:
    PushNotifications() = default;

    OpenHandler m_open;
    IsOpenHandler m_isOpen;
    std::optional<PushDestination> m_pendingDestination;
};
