#pragma once

#include <QImage>
#include <QQuickItem>

#include <functional>

// An item that shows a drawing made on a worker thread at the pixels it is shown with: asked for
// again when they change (the item's size, its window, the window's pixel ratio), one drawing at a
// time, the last one standing in, scaled, until the new one is ready. The scene graph only ever
// uploads a picture of the item's size.
class DrawingItem : public QQuickItem
{
    Q_OBJECT
    // A drawing is shown.
    Q_PROPERTY(bool isDrawn READ isDrawn NOTIFY isDrawnChanged)

public:
    explicit DrawingItem(QQuickItem *parent = nullptr);

    bool isDrawn() const { return !m_drawing.isNull(); }

Q_SIGNALS:
    void isDrawnChanged();

protected:
    // Starts a drawing for the pixels the item is shown with now (startDrawing()), unless it has
    // one of them.
    virtual void requestDrawing() = 0;
    // Where the drawing is placed: the whole item unless said otherwise.
    virtual QRectF drawingRect() const { return boundingRect(); }

    const QImage &drawing() const { return m_drawing; }
    bool isBusy() const { return m_busy; }
    // Runs `draw` on a worker thread and shows what it drew, then asks for a drawing again, for
    // pixels that changed meanwhile.
    void startDrawing(std::function<QImage()> draw);
    // What is drawn changed: the drawing shown goes, one under way is dropped when it ends.
    void restartDrawing();
    void setDrawing(QImage drawing);
    // The window's pixels per point.
    qreal pixelRatio() const;

    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QImage m_drawing;
    bool m_drawingChanged = false;
    bool m_busy = false;
    quint64 m_generation = 0;
};
