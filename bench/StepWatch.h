#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>

// The longest single step of the GUI thread: one event the event loop delivered (a timer, a slice
// of incubation, a frame, a network reply with the work it sets off), timed around its delivery.
// StallWatch sees two steps run back to back as one stall; this sees each on its own.
class StepWatchApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    void startSteps()
    {
        m_longest = 0;
        m_watching = true;
    }
    double stopSteps()
    {
        m_watching = false;
        return m_longest;
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Events of other threads (the simulator's, the network's) come here too.
        if (QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        if (!m_watching || m_depth > 0)
            return deliver(receiver, event);
        QElapsedTimer step;
        step.start();
        const bool result = deliver(receiver, event);
        m_longest = std::max(m_longest, double(step.nsecsElapsed()) / 1e6);
        return result;
    }

private:
    bool deliver(QObject *receiver, QEvent *event)
    {
        ++m_depth;
        const bool result = QGuiApplication::notify(receiver, event);
        --m_depth;
        return result;
    }

    double m_longest = 0;
    int m_depth = 0;
    bool m_watching = false;
};
