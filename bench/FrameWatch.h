#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QQuickWindow>

#include <algorithm>

// The longest frame a window drew: from the update request that starts a frame (animations,
// polish, scene graph sync and, on the software renderer, drawing) until the frame is on screen.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QQuickWindow *window)
    {
        window->installEventFilter(this);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (!m_inFrame)
                return;
            m_inFrame = false;
            m_longest = std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6);
            ++m_frames;
        });
    }
    void start()
    {
        m_longest = 0;
        m_frames = 0;
        m_inFrame = false;
    }
    double longest() const { return m_longest; }
    int frames() const { return m_frames; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            m_inFrame = true;
            m_since.start();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_since;
    double m_longest = 0;
    int m_frames = 0;
    bool m_inFrame = false;
};
