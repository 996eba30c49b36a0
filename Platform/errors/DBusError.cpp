/*
 * Carries an error reply's name and text, and sorts errors by that name.
 */
#include "DBusError.h"

#include <QDBusMessage>

using namespace Qt::StringLiterals;

DBusError::DBusError(QString name, QString message)
    : Error(std::move(message))
    , m_name(std::move(name))
{ }

DBusError::DBusError(const QDBusMessage &errorReply)
    : DBusError(errorReply.errorName(), errorReply.errorMessage())
{ }

bool DBusError::isServiceMissing() const
{
    // Names must match exactly, apart from the Spawn family of failed service starts, which is
    // matched by prefix. Another name, such as AccessDenied, means the service was there to
    // answer.
    static const QStringList missing{u"org.freedesktop.DBus.Error.ServiceUnknown"_s,
        u"org.freedesktop.DBus.Error.NameHasNoOwner"_s, u"org.freedesktop.DBus.Error.NoReply"_s,
        u"org.freedesktop.DBus.Error.Disconnected"_s, u"org.freedesktop.DBus.Error.NoServer"_s,
        u"org.freedesktop.DBus.Error.TimedOut"_s, u"org.freedesktop.DBus.Error.Timeout"_s};
    return missing.contains(m_name) || m_name.startsWith(u"org.freedesktop.DBus.Error.Spawn."_s);
}
