/*
 * Watches the mouse events of a text area through an event filter. A left press is remembered and
 * the area keeps the mouse grab; the first move beyond the drag distance uses up that press and,
 * if it was not sideways enough, sends the area a made-up sideways move. A release or a lost grab
 * resets both.
 */
#include "kanbanscreens/KanbanSelectionDrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

void KanbanSelectionDrag::setArea(QQuickItem *area)
{
    if (area == m_area)
        return;
    if (m_area) {
        // Must run while m_area is still the old area, whose grab setting it resets.
        release();
        m_area->removeEventFilter(this);
    }
    m_area = area;
    if (m_area)
        m_area->installEventFilter(this);
    Q_EMIT areaChanged();
}

bool KanbanSelectionDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_area)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_pressedAt = static_cast<QMouseEvent *>(event)->position();
            m_area->setKeepMouseGrab(true);
        }
        break;
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressedAt || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPointF moved = mouse->position() - *m_pressedAt;
        const int distance = QGuiApplication::styleHints()->startDragDistance();
        if (moved.manhattanLength() <= distance)
            break;
        const QPointF pressedAt = *m_pressedAt;
        // Cleared before the nudge is sent: that event passes through this filter too and would
        // otherwise set off another.
        m_pressedAt.reset();
        if (std::abs(moved.x()) > distance)
            break;
        // With a distance of 10, a press at (50, 20) and a move to (48, 32), the nudge lands at
        // (39, 20).
        const QPointF sideways = pressedAt + QPointF(moved.x() < 0 ? -(distance + 1) : distance + 1, 0);
        QMouseEvent nudge(QEvent::MouseMove, sideways, m_area->mapToScene(sideways),
            mouse->globalPosition() + (sideways - mouse->position()), Qt::NoButton, mouse->buttons(),
            mouse->modifiers(), mouse->pointingDevice());
        QCoreApplication::sendEvent(m_area, &nudge);
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::UngrabMouse:
        release();
        break;
    default:
        break;
    }
    // Nothing is swallowed, so the real move reaches the area after the nudge.
    return false;
}

void KanbanSelectionDrag::release()
{
    m_pressedAt.reset();
    if (m_area)
        m_area->setKeepMouseGrab(false);
}
