/*
 * Keeps the drawing of one page in step with its document, page number and size. A new document or
 * page goes through restart(), which drops the old drawing before asking for another; a new size
 * only asks, so the old drawing stays until it is replaced.
 */
#include "attachments/PdfPageView.h"

#include <cmath>

PdfPageView::PdfPageView(QQuickItem *parent)
    : DrawingItem(parent)
{ }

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
    restartDrawing();
    requestDrawing();
}

QSize PdfPageView::wantedPixels() const
{
    const qreal ratio = pixelRatio();
    QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    const qint64 count = qint64(pixels.width()) * pixels.height();
    // Both sides shrink by the square root of the excess: 8000 by 8000 is 64 million pixels, so
    // the scale is 0.5 and 4000 by 4000 remain.
    if (count > maxPixels) {
        const qreal scale = std::sqrt(qreal(maxPixels) / qreal(count));
        pixels = QSize(int(pixels.width() * scale), int(pixels.height() * scale));
    }
    if (std::max(pixels.width(), pixels.height()) > maxSide)
        pixels = pixels.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
    return pixels;
}

void PdfPageView::requestDrawing()
{
    const QSize pixels = wantedPixels();
    if (isBusy() || !m_pages || !m_pages->file() || !window() || pixels.isEmpty() || drawing().size() == pixels)
        return;
    // The worker shares ownership of the file, so the document stays open while it draws even if
    // m_pages moves on to another.
    startDrawing([file = m_pages->file(), page = m_page, pixels] { return file->render(page, pixels); });
}
