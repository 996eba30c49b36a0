#pragma once

#include "model/AgentProfile.h"

#include <QList>
#include <QMetaObject>

#include <functional>

class QObject;
class ServerWorkspace;

// Hands `apply` the server's bots at once (none without a server) and again whenever they change,
// while the returned connection stands and `context` lives.
QMetaObject::Connection followServerProfiles(
    ServerWorkspace *server, QObject *context, const std::function<void(QList<AgentProfile>)> &apply);
