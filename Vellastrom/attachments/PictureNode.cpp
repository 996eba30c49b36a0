/*
 * Makes, updates or deletes the node in one call, so the caller must go on with the returned node,
 * not the one it passed.
 */
#include "attachments/PictureNode.h"

#include <QSGImageNode>

QSGNode *updatePictureNode(QSGNode *node, QQuickWindow *window, const QImage &picture, bool &pictureChanged,
    const QRectF &rect, QQuickWindow::CreateTextureOptions options)
{
    if (picture.isNull() || rect.isEmpty()) {
        delete node;
        return nullptr;
    }
    auto *image = static_cast<QSGImageNode *>(node);
    if (!image) {
        image = window->createImageNode();
        // The node deletes its texture when it gets another or is itself deleted.
        image->setOwnsTexture(true);
        // A new node has no texture yet, even if the picture is unchanged.
        pictureChanged = true;
    }
    if (pictureChanged) {
        image->setTexture(window->createTextureFromImage(picture, options));
        pictureChanged = false;
    }
    image->setFiltering(QSGTexture::Linear);
    if (options.testFlag(QQuickWindow::TextureHasMipmaps))
        image->setMipmapFiltering(QSGTexture::Linear);
    image->setRect(rect);
    return image;
}
