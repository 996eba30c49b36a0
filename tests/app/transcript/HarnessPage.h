#pragma once

#include "RunTask.h"

#include <QQuickItem>
#include <QVariant>

#include <chrono>

// Reaching into the transcript harness (TranscriptHarness.qml) from C++.
namespace HarnessPage {

// The item of that name below this one, through visual children: the web view is built by a
// Repeater and is no QObject child of the items around it.
inline QQuickItem *visualDescendant(QQuickItem *item, const QString &objectName)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem *found = visualDescendant(child, objectName))
            return found;
    }
    return nullptr;
}

// The transcript's web view.
inline QObject *webView(QObject *harness)
{
    return visualDescendant(
        harness->property("transcript").value<QQuickItem *>(), QStringLiteral("chat.transcript.web"));
}

// Runs a script in the page and waits for its answer; a marker text when none came.
inline QVariant evaluate(
    QObject *harness, const QString &script, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const int before = harness->property("answers").toInt();
    QMetaObject::invokeMethod(
        harness, "evaluate", Q_ARG(QVariant, QVariant::fromValue(webView(harness))), Q_ARG(QVariant, script));
    if (!spinUntil([&] { return harness->property("answers").toInt() > before; }, limit))
        return QStringLiteral("<no answer>");
    return harness->property("lastAnswer");
}

} // namespace HarnessPage
