#include "attachments/PdfFile.h"

#include <QPainter>

PdfFile::PdfFile(QByteArray bytes)
    : m_bytes(std::move(bytes))
    , m_buffer(&m_bytes)
{ }

std::shared_ptr<PdfFile> PdfFile::open(QByteArray bytes)
{
    std::shared_ptr<PdfFile> file(new PdfFile(std::move(bytes)));
    file->m_buffer.open(QIODevice::ReadOnly);
    // A buffer is read at once: the document is ready, or failed, when load() returns.
    file->m_document.load(&file->m_buffer);
    if (file->m_document.status() != QPdfDocument::Status::Ready)
        return nullptr;
    const int pages = file->m_document.pageCount();
    if (pages < 1)
        return nullptr;
    file->m_pageSizes.reserve(pages);
    for (int page = 0; page < pages; ++page)
        file->m_pageSizes.append(file->m_document.pagePointSize(page));
    return file;
}

QImage PdfFile::render(qsizetype page, QSize pixels)
{
    if (page < 0 || page >= pageCount() || pixels.isEmpty())
        return {};
    QImage image = m_document.render(int(page), pixels);
    if (image.isNull())
        return image;
    // Pages without a background of their own are drawn on paper, not on the window.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter(&paper).drawImage(0, 0, image);
    return paper;
}
