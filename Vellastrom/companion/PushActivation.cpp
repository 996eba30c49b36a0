#include "companion/PushActivation.h"

PushActivation::PushActivation(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{ }

void PushActivation::OpenPush(const QByteArray &push)
{
    m_handler(push);
}
