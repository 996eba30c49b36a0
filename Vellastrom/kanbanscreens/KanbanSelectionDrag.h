#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Lets a drag that starts in a text area select in every direction. The area holds a press back
// (it may become a press-and-hold) until the pointer has moved sideways past the drag distance, so
// a drag straight up or down never selected: once the pointer has moved that far in any direction,
// the area is first shown a move sideways, and the real move follows at once. A scroller around
// the area takes no drag from it meanwhile.
class KanbanSelectionDrag : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *area READ area WRITE setArea NOTIFY areaChanged)

public:
    using QObject::QObject;

    QQuickItem *area() const { return m_area; }
    void setArea(QQuickItem *area);

Q_SIGNALS:
    void areaChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();

    QPointer<QQuickItem> m_area;
    // Where the left button went down, until the pointer has moved the drag distance.
    std::optional<QPointF> m_pressedAt;
};
