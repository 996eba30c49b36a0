/*
 * Picks a fixed sentence by kind and appends the push service's reason, if any, after a space.
 */
#include "PushTransportError.h"

namespace {

QString pushTransportText(PushTransportError::Kind kind, const QString &detail)
{
    QString text = kind == PushTransportError::Kind::noDistributor
        ? QStringLiteral("No push service is installed on this computer.")
        : QStringLiteral("The push service refused the registration.");
    if (!detail.isEmpty())
        text += u' ' + detail;
    return text;
}

} // namespace

PushTransportError::PushTransportError(Kind kind, QString detail)
    : Error(pushTransportText(kind, detail))
    , m_kind(kind)
    , m_detail(std::move(detail))
{ }
