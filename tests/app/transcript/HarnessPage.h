#pragma once

#include "WebPageScript.h"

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
    return WebPageScript::evaluate(harness, webView(harness), script, limit);
}

} // namespace HarnessPage
