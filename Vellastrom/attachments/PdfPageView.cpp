#include "attachments/PdfPageView.h"

#include "attachments/PictureNode.h"

#include <QFutureWatcher>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

PdfPageView::PdfPageView(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void PdfPageView::setPages(PdfPages *pages)
{
    if (pages == m_pages)
        return;
    if (m_pages)
        disconnect(m_pages, nullptr, this, nullptr);
    m_pages = pages;
    if (m_pages)
        connect(m_pages, &PdfPages::fileChanged, this, &PdfPageView::restart);
    restart();
    Q_EMIT pagesChanged();
}

void PdfPageView::setPage(int page)
{
    if (page == m_page)
        return;
    m_page = page;
    restart();
    Q_EMIT pageChanged();
}

void PdfPageView::restart()
{
    ++m_generation;
    m_drawing = false;
    setImage({});
    requestDrawing();
}

QSize PdfPageView::wantedPixels() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    const qint64 count = qint64(pixels.width()) * pixels.height();
    if (count > maxPixels) {
        const qreal scale = std::sqrt(qreal(maxPixels) / qreal(count));
        pixels = QSize(int(pixels.width() * scale), int(pixels.height() * scale));
    }
    return pixels;
}

void PdfPageView::requestDrawing()
{
    const QSize pixels = wantedPixels();
    if (m_drawing || !m_pages || !m_pages->file() || !window() || pixels.isEmpty())
        return;
    if (!m_image.isNull() && m_image.size() == pixels)
        return;
    m_drawing = true;
    m_drawingPixels = pixels;
    const quint64 generation = m_generation;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_drawing = false;
        setImage(watcher->result());
        // The size changed meanwhile: draw again at the new one.
        requestDrawing();
    });
    watcher->setFuture(
        QtConcurrent::run([file = m_pages->file(), page = m_page, pixels] { return file->render(page, pixels); }));
}

void PdfPageView::setImage(QImage image)
{
    const bool wasDrawn = isDrawn();
    m_image = std::move(image);
    m_imageChanged = true;
    update();
    if (wasDrawn != isDrawn())
        Q_EMIT isDrawnChanged();
}

void PdfPageView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
        requestDrawing();
    }
}

void PdfPageView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        requestDrawing();
}

QSGNode *PdfPageView::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    return updatePictureNode(node, window(), m_image, m_imageChanged, boundingRect());
}
