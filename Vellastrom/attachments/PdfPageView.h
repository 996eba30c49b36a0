#pragma once

#include "attachments/PdfPages.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// One page of a PDF, drawn off the GUI thread at the item's size in device pixels when the item
// is made (a list makes it as the page comes into sight) and again when that size changes; the
// last drawing stands in, scaled, until the new one is ready.
class PdfPageView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PdfPages *pages READ pages WRITE setPages NOTIFY pagesChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    // A drawing of the page is shown.
    Q_PROPERTY(bool isDrawn READ isDrawn NOTIFY isDrawnChanged)

public:
    explicit PdfPageView(QQuickItem *parent = nullptr);

    PdfPages *pages() const { return m_pages; }
    void setPages(PdfPages *pages);
    int page() const { return m_page; }
    void setPage(int page);
    bool isDrawn() const { return !m_image.isNull(); }

    // The most pixels one drawing of a page may take.
    static constexpr qint64 maxPixels = 16'000'000;

Q_SIGNALS:
    void pagesChanged();
    void pageChanged();
    void isDrawnChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void restart();
    void requestDrawing();
    QSize wantedPixels() const;
    void setImage(QImage image);

    QPointer<PdfPages> m_pages;
    int m_page = 0;
    QImage m_image;
    bool m_imageChanged = false;
    // The drawing under way and the pixels it draws.
    bool m_drawing = false;
    QSize m_drawingPixels;
    quint64 m_generation = 0;
};
