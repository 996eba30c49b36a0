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
        m_longSteps = 0;
        m_watching = true;
    }
    double stopSteps()
    {
        m_watching = false;
        return m_longest;
    }
    // How many steps took over 50 ms.
    int longSteps() const { return m_longSteps; }
    // What the longest step delivered: the receiver's class and the event's type.
    QByteArray longestStep() const { return m_longestStep; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Events of other threads (the simulator's, the network's) come here too.
        if (QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        if (!m_watching || m_depth > 0)
            return deliver(receiver, event);
        // The event may delete its receiver (a deferred delete, a closed window) and with it a
        // class name that QML made: what names the step is copied before it is delivered.
        const QEvent::Type type = event->type();
        char className[128];
        qstrncpy(className, receiver->metaObject()->className(), sizeof className);
        QElapsedTimer step;
        step.start();
        const bool result = deliver(receiver, event);
        const double milliseconds = double(step.nsecsElapsed()) / 1e6;
        if (milliseconds > 50)
            ++m_longSteps;
        if (milliseconds > m_longest) {
            m_longest = milliseconds;
            m_longestStep = QByteArray(className) + " event " + QByteArray::number(type);
        }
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
    QByteArray m_longestStep;
    int m_longSteps = 0;
    int m_depth = 0;
    bool m_watching = false;
};
