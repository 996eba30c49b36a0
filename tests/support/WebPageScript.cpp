/*
 * Asks the host's QML to run a script and spins until its answer counter rises; waitFor() repeats
 * this until the answer equals the expected value.
 */
#include "WebPageScript.h"

#include "RunTask.h"

#include <QDebug>
#include <QObject>

using namespace Qt::StringLiterals;

QVariant WebPageScript::evaluate(
    QObject *host, QObject *webView, const QString &script, std::chrono::milliseconds limit)
{
    if (!webView)
        return u"<no web view>"_s;
    // Read before the call, so that an answer counted during the call itself is still seen as new.
    const int before = host->property("answers").toInt();
    QMetaObject::invokeMethod(host, "evaluate", Q_ARG(QVariant, QVariant::fromValue(webView)), Q_ARG(QVariant, script));
    if (!spinUntil([&] { return host->property("answers").toInt() > before; }, limit))
        return u"<no answer>"_s;
    return host->property("lastAnswer");
}

bool WebPageScript::waitFor(QObject *host, const std::function<QObject *()> &webView, const QString &script,
    const QVariant &expected, std::chrono::milliseconds limit)
{
    QVariant last;
    const bool met = spinUntil(
        [&] {
            // Looked up anew on each try, so a view that is missing now only costs this try.
            last = evaluate(host, webView(), script);
            return last == expected;
        },
        limit);
    if (!met)
        qWarning().noquote() << script << "answered" << last << "instead of" << expected;
    return met;
}
