#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Draws a picture scaled to fit the item, keeping its aspect ratio, centred. The picture is
// decoded already (off the GUI thread); the scene graph scales it.
class PictureView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    // The picture's own size, for layouts that size the view after it.
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageChanged)

public:
    explicit PictureView(QQuickItem *parent = nullptr);

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    QSize imageSize() const { return m_image.size(); }

    // Where a picture of this size is drawn in a box: scaled to fit, centred.
    static QRectF fittedRect(QSizeF picture, QRectF box);

Q_SIGNALS:
    void imageChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;

private:
    QImage m_image;
    bool m_imageChanged = false;
};
