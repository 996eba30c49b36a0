/*
 * Forwards D-Bus calls to the two handlers given at construction, and keeps no other state.
 */
#include "companion/PushActivation.h"

PushActivation::PushActivation(PushHandler openPush, ActivateHandler activate, QObject *parent)
    : QObject(parent)
    , m_openPush(std::move(openPush))
    , m_activate(std::move(activate))
{ }

void PushActivation::OpenPush(const QByteArray &push, const QString &activationToken)
{
    // message() holds only during a D-Bus call; a direct call gives an empty caller.
    m_openPush(push, activationToken, calledFromDBus() ? message().service() : QString());
}

void PushActivation::Activate(const QString &activationToken)
{
    m_activate(activationToken);
}
