#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The colours the transcript page draws with, made from the application's palette so that the
// page matches the screen around it: the palette's text colour, tints of it for secondary text,
// cards, code and separators, and the system blue for links and the user's bubbles.
class TranscriptAppearance : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {dark, colors} as WebTranscriptCoordinator.appearance takes it.
    Q_INVOKABLE static QVariantMap forPalette(bool dark, const QColor &text);
};
