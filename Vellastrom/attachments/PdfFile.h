#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPdfDocument>
#include <QSizeF>

#include <memory>

// A PDF document held open for drawing its pages, one at a time, on demand. Opening, drawing and
// closing run on worker threads, never on the GUI thread: the PDF library serialises them, so the
// GUI thread would wait for any page being drawn. The page sizes are read once when it opens, so
// that views lay pages out without touching the document.
class PdfFile
{
public:
    // The document of these bytes, or none when they are no PDF the library can open or it has
    // no page. Blocking. The last owner to let go of it may be the GUI thread: the document is
    // then closed on a worker.
    static std::shared_ptr<PdfFile> open(QByteArray bytes);

    // The first page of these bytes drawn to fit `box`, from its size alone (no other page is
    // read): null when they are no PDF or the page has no size to draw. Blocking.
    static QImage drawFirstPage(QByteArray bytes, QSize box);

    qsizetype pageCount() const { return m_pageSizes.size(); }
    // A page's size in points.
    QSizeF pageSize(qsizetype page) const { return m_pageSizes.value(page); }
    // The page drawn to exactly these pixels on white. Blocking.
    QImage render(qsizetype page, QSize pixels);

    PdfFile(const PdfFile &) = delete;
    PdfFile &operator=(const PdfFile &) = delete;

private:
    explicit PdfFile(QByteArray bytes);
    // Loads the document; false when it does not open or has no page.
    bool load();

    // The library reads the bytes as it draws, so they live as long as the document.
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document;
    QList<QSizeF> m_pageSizes;
};
