/*
 * Makes drawings on a worker thread and hands the finished image to the scene graph. A subclass's
 * requestDrawing() calls startDrawing(), and the end of that drawing calls requestDrawing() again,
 * so a size that changed meanwhile is caught up with. The generation counter tells a current
 * result from one that restartDrawing() has made stale.
 */
#include "attachments/DrawingItem.h"

#include "attachments/PictureNode.h"

#include <QFutureWatcher>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

DrawingItem::DrawingItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void DrawingItem::startDrawing(std::function<QImage()> draw)
{
    m_busy = true;
    // A restart raises m_generation, so the number kept here no longer matches and the late result
    // is dropped.
    const quint64 generation = m_generation;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_busy = false;
        setDrawing(watcher->result());
        // Requests made while busy were turned away, and this one makes up for them.
        requestDrawing();
    });
    watcher->setFuture(QtConcurrent::run(std::move(draw)));
}

void DrawingItem::restartDrawing()
{
    ++m_generation;
    // Lets a new drawing start at once, though the old one may still be running.
    m_busy = false;
    setDrawing({});
}

void DrawingItem::setDrawing(QImage drawing)
{
    const bool wasDrawn = isDrawn();
    m_drawing = std::move(drawing);
    m_drawingChanged = true;
    update();
    if (wasDrawn != isDrawn())
        Q_EMIT isDrawnChanged();
}

qreal DrawingItem::pixelRatio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

void DrawingItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
        requestDrawing();
    }
}

void DrawingItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        requestDrawing();
}

QSGNode *DrawingItem::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    return updatePictureNode(node, window(), m_drawing, m_drawingChanged, drawingRect());
}
