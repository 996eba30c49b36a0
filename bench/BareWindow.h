#pragma once

// The anchors of the start-up and memory benchmarks: a bare Qt Quick window of the application's
// smallest size, without or with a web view showing an empty page, run as a process of its own
// (the benchmark starts itself with --bare-window plain|web). It prints the microseconds from
// main to its first frame, then, after idling for the given milliseconds, the resident memory of
// itself and every process it started (the web engine's helpers included).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>

// The resident kilobytes of the process and of all its descendants.
inline long treeResidentKilobytes(qint64 pid)
{
    long total = 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                total += line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                total += treeResidentKilobytes(child.trimmed().toLongLong());
        }
    }
    return total;
}

// The resident kilobytes of this process and of every process it started.
inline long residentKilobytes()
{
    return treeResidentKilobytes(QCoreApplication::applicationPid());
}

inline void idleFor(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

inline int runBareWindow(int argc, char **argv, bool web, int idleMilliseconds)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (web)
        QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    const QByteArray imports = web ? "import QtQuick\nimport QtWebEngine\n" : "import QtQuick\n";
    const QByteArray view = web ? "WebEngineView { anchors.fill: parent; url: \"about:blank\" }"
                                : "Rectangle { anchors.fill: parent; color: \"white\" }";
    engine.loadData(imports + "Window { width: 840; height: 560; visible: true\n" + view + "\n}");
    auto *window
        = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    bool shown = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &application,
        [&] {
            std::printf("first-frame %lld\n", static_cast<long long>(sinceMain.nsecsElapsed() / 1000));
            std::fflush(stdout);
            shown = true;
        },
        Qt::SingleShotConnection);
    while (!shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (idleMilliseconds > 0) {
        idleFor(idleMilliseconds);
        std::printf("resident %ld\n", treeResidentKilobytes(QCoreApplication::applicationPid()));
        std::fflush(stdout);
    }
    return 0;
}
