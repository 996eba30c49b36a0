#include "attachments/PdfFile.h"

#include <QPainter>
#include <QThreadPool>

#include <cmath>

PdfFile::PdfFile(QByteArray bytes)
    : m_bytes(std::move(bytes))
    , m_buffer(&m_bytes)
{ }

bool PdfFile::load()
{
    m_buffer.open(QIODevice::ReadOnly);
    // A buffer is read at once: the document is ready, or failed, when load() returns.
    m_document.load(&m_buffer);
    return m_document.status() == QPdfDocument::Status::Ready && m_document.pageCount() > 0;
}

std::shared_ptr<PdfFile> PdfFile::open(QByteArray bytes)
{
    std::shared_ptr<PdfFile> file(new PdfFile(std::move(bytes)),
        [](PdfFile *closing) { QThreadPool::globalInstance()->start([closing] { delete closing; }); });
    if (!file->load())
        return nullptr;
    const int pages = file->m_document.pageCount();
    file->m_pageSizes.reserve(pages);
    for (int page = 0; page < pages; ++page)
        file->m_pageSizes.append(file->m_document.pagePointSize(page));
    return file;
}

QImage PdfFile::drawFirstPage(QByteArray bytes, QSize box)
{
    PdfFile file(std::move(bytes));
    if (!file.load())
        return {};
    file.m_pageSizes.append(file.m_document.pagePointSize(0));
    const QSizeF size = file.pageSize(0);
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.isEmpty())
        return {};
    // However wide or tall the page, its drawing fits the box and has at least one pixel a side.
    const QSizeF fitted = size.scaled(QSizeF(box), Qt::KeepAspectRatio);
    const QSize pixels(std::clamp(int(std::round(fitted.width())), 1, box.width()),
        std::clamp(int(std::round(fitted.height())), 1, box.height()));
    return file.render(0, pixels);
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
