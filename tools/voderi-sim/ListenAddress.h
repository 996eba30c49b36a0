#pragma once

#include <QHostAddress>
#include <QStringView>

#include <optional>

// Where voderi-sim serves: the "host:port" of --listen, with an IP address ("[…]" around IPv6) or
// "localhost" as the host.
struct ListenAddress
{
    QHostAddress host;
    quint16 port = 0;

    static std::optional<ListenAddress> parse(QStringView text);
};
