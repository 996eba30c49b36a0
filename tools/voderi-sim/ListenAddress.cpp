/*
 * Splits listen text at its last colon and gives an address only when both the host and the port
 * parse.
 */
#include "ListenAddress.h"

std::optional<ListenAddress> ListenAddress::parse(QStringView text)
{
    // Searching from the end keeps IPv6 colons in the host: "[::1]:8080" splits into "[::1]" and
    // "8080".
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    bool portOk = false;
    const quint16 port = text.sliced(colon + 1).toUShort(&portOk);
    QStringView host = text.first(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.sliced(1, host.size() - 2);
    const QHostAddress address = host.compare(u"localhost", Qt::CaseInsensitive) == 0
        ? QHostAddress(QHostAddress::LocalHost)
        : QHostAddress(host.toString());
    if (!portOk || address.isNull())
        return std::nullopt;
    return ListenAddress{address, port};
}
