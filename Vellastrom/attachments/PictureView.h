#pragma once

#include "attachments/DrawingItem.h"

#include <QImage>
#include <QtQml/qqmlregistration.h>

// Draws a picture scaled to fit the item, keeping its aspect ratio, centred. The picture is
// decoded already (off the GUI thread); it is scaled on a worker thread to the pixels it is shown
// with, however large it is.
class PictureView : public DrawingItem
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
    void requestDrawing() override;
    QRectF drawingRect() const override { return fittedRect(m_image.size(), boundingRect()); }

private:
    QSize wantedPixels() const;

    QImage m_image;
};
