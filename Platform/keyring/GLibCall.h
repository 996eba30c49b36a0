#pragma once

#include "async/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <gio/gio.h>

#include <functional>
#include <memory>

// The result of an asynchronous GLib call, for its …_finish function.
using GLibResult = std::shared_ptr<GAsyncResult>;

// One asynchronous call of a GLib library, awaited: `start` begins it with the callback and its
// data. The call ends on the GLib main context of the thread that started it, which Qt's GLib event
// dispatcher runs, so nothing blocks and no other thread is involved. Cancelling the token stops
// the wait, not the call.
QCoro::Task<GLibResult> callGLib(std::function<void(GAsyncReadyCallback, gpointer)> start, CancellationToken token);

// Whether this thread's Qt event loop runs GLib's main context, which callGLib needs.
bool runsGLibMainContext();
