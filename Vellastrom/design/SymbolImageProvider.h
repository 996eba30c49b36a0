#pragma once

#include <QQuickImageProvider>

class QQmlEngine;

// Draws symbol icons for QML, tinted: "image://symbol/<symbol name>/<colour>", the colour in any
// form QColor reads ("#1d1d1f"), percent-encoded. The SVGs draw in "currentColor".
class SymbolImageProvider : public QQuickImageProvider
{
public:
    SymbolImageProvider();

    // Makes "image://symbol/…" available to the engine's QML.
    static void installInto(QQmlEngine &engine);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
