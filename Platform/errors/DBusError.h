#pragma once

#include "Error.h"

class QDBusMessage;

// A D-Bus call that ended in an error reply (the service is missing, refused the call or did not
// answer in time). message() is the error's own text; name() its D-Bus error name.
class DBusError : public Error
{
public:
    DBusError(QString name, QString message);
    explicit DBusError(const QDBusMessage &errorReply);

    const QString &name() const noexcept { return m_name; }
    // The called service is not on the bus, could not be started or did not answer.
    bool isServiceMissing() const;

private:
    QString m_name;
};
