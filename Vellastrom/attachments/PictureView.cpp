#include "attachments/PictureView.h"

#include <QQuickWindow>
#include <QSGImageNode>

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
    const QRectF target = fittedRect(m_image.size(), boundingRect());
    if (target.isEmpty()) {
        delete node;
        return nullptr;
    }
    auto *image = static_cast<QSGImageNode *>(node);
    if (!image) {
        image = window()->createImageNode();
        image->setOwnsTexture(true);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        image->setTexture(window()->createTextureFromImage(m_image, QQuickWindow::TextureHasMipmaps));
        m_imageChanged = false;
    }
    image->setFiltering(QSGTexture::Linear);
    image->setMipmapFiltering(QSGTexture::Linear);
    image->setRect(target);
    return image;
}
