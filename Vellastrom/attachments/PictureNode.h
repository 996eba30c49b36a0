#pragma once

#include <QImage>
#include <QQuickWindow>
#include <QRectF>

class QSGNode;

// The scene-graph node of an item that draws one picture: made when first needed, given a new
// texture when the picture changed (which it then clears), and placed at the rectangle; none
// without a picture or without room for it.
QSGNode *updatePictureNode(QSGNode *node, QQuickWindow *window, const QImage &picture, bool &pictureChanged,
    const QRectF &rect, QQuickWindow::CreateTextureOptions options = {});
