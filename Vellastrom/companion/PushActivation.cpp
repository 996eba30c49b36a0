#include "companion/PushActivation.h"

PushActivation::PushActivation(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{ }

void PushActivation::OpenPush(const QByteArray &push, const QString &activationToken)
{
    m_handler(push, activationToken, calledFromDBus() ? message().service() : QString());
}
