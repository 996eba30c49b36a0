/*
 * Breaks a list of signal connections and empties it for reuse.
 */
#include "support/ModelConnections.h"

void disconnectAll(QList<QMetaObject::Connection> &connections)
{
    for (const QMetaObject::Connection &connection : std::as_const(connections))
        QObject::disconnect(connection);
    connections.clear();
}
