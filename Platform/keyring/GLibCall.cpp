/*
 * Bridges GLib's callback style to coroutines: a heap copy of the completion travels as the
 * callback's data and is resolved with the result.
 */
#include "GLibCall.h"

#include "async/Completion.h"

#include <QAbstractEventDispatcher>

namespace {

void glibCallFinished(GObject *, GAsyncResult *result, gpointer data)
{
    // Takes back ownership of that copy, which is freed on return. GLib only lends the result for
    // the callback, so a reference of its own is taken.
    const std::unique_ptr<Completion<GLibResult>> finished(static_cast<Completion<GLibResult> *>(data));
    finished->resolve(GLibResult(G_ASYNC_RESULT(g_object_ref(result)), g_object_unref));
}

} // namespace

QCoro::Task<GLibResult> callGLib(std::function<void(GAsyncReadyCallback, gpointer)> start, CancellationToken token)
{
    token.throwIfCancelled();
    const Completion<GLibResult> finished;
    // The callback's copy keeps the completion while nobody waits any more.
    start(&glibCallFinished, new Completion<GLibResult>(finished));
    co_return co_await finished.wait(token);
}

bool runsGLibMainContext()
{
    // Null when the thread has no dispatcher; inherits() also accepts subclasses.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}
