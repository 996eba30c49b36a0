#include "attachments/PictureView.h"

#include "attachments/PictureNode.h"

PictureView::PictureView(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void PictureView::setImage(const QImage &image)
{
    if (image == m_image)
        return;
    m_image = image;
    m_imageChanged = true;
    update();
    Q_EMIT imageChanged();
}

QRectF PictureView::fittedRect(QSizeF picture, QRectF box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    const QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
        fitted.width(), fitted.height()};
}

QSGNode *PictureView::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    return updatePictureNode(node, window(), m_image, m_imageChanged, fittedRect(m_image.size(), boundingRect()),
        QQuickWindow::TextureHasMipmaps);
}
