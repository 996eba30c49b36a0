#pragma once

#include "attachments/DrawingItem.h"
#include "attachments/PdfPages.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

// One page of a PDF, drawn off the GUI thread at the item's size in device pixels when the item
// is made (a list makes it as the page comes into sight) and again when that size changes.
class PdfPageView : public DrawingItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PdfPages *pages READ pages WRITE setPages NOTIFY pagesChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)

public:
    explicit PdfPageView(QQuickItem *parent = nullptr);

    PdfPages *pages() const { return m_pages; }
    void setPages(PdfPages *pages);
    int page() const { return m_page; }
    void setPage(int page);

    // The most pixels one drawing of a page may take, and the longest side: however long or wide
    // the page, its drawing stays one the scene graph can upload.
    static constexpr qint64 maxPixels = 16'000'000;
    static constexpr int maxSide = 8192;

Q_SIGNALS:
    void pagesChanged();
    void pageChanged();

protected:
    void requestDrawing() override;

private:
    void restart();
    QSize wantedPixels() const;

    QPointer<PdfPages> m_pages;
    int m_page = 0;
};
