#pragma once

#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>

class QObject;

// Running scripts in a web view's page from a GUI test. The host's QML has
// `function evaluate(web, script)`, which runs the script in the view and keeps its result in
// `lastAnswer`, counting the results in `answers`.
namespace WebPageScript {

// The script's result; a marker text when there is no view or no answer came within the limit.
QVariant evaluate(
    QObject *host, QObject *webView, const QString &script, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the script in the view the lookup finds (it may come and go) until the page answers the
// expected value; says what it answered last when it never did.
bool waitFor(QObject *host, const std::function<QObject *()> &webView, const QString &script, const QVariant &expected,
    std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace WebPageScript
