/*
 * Turns a kind of notification setup failure into the fixed text that the base Error carries as
 * its message. The text is chosen once, during construction, and the kind is kept beside it for
 * comparison and hashing.
 */
#include "ManagedRelayError.h"

namespace {

QString description(ManagedRelayError::Kind kind)
{
    using enum ManagedRelayError::Kind;
    // Without a default label, a compiler that warns about incomplete switches can point out a new
    // kind that has no text here.
    switch (kind) {
    case invalidResponse:
        return QStringLiteral("Vellastrom could not verify notification setup.");
    case unavailable:
        return QStringLiteral("Vellastrom’s notification service is unavailable. Please try again shortly.");
    case verificationTimedOut:
        return QStringLiteral("The push service’s verification notification did not arrive. Keep Vellastrom open and "
                              "try enabling notifications again.");
    case pluginUpdateRequired:
        return QStringLiteral("Update the Vellastrom plugin to set up notifications automatically.");
    }
    return {};
}

} // namespace

ManagedRelayError::ManagedRelayError(Kind kind)
    : Error(description(kind))
    , m_kind(kind)
{ }
