#pragma once

#include "companion/CompanionModel.h"

#include <memory>

class Clock;

// The push services of the running application, for every server's companion: the managed relay
// at its built-in address, the identity store, device token and permission of the shared push
// notifications, and this clock for the waits.
CompanionModel::PushServices standardPushServices(std::shared_ptr<Clock> clock);
