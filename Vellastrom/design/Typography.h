#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The design system's text styles in points ("Fonts.title" in QML), scaled from the desktop's own
// text size.
class Typography : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Fonts)
    QML_SINGLETON
    Q_PROPERTY(qreal body READ body CONSTANT)
    Q_PROPERTY(qreal headline READ body CONSTANT)
    Q_PROPERTY(qreal caption READ caption CONSTANT)
    Q_PROPERTY(qreal title READ title CONSTANT)
    Q_PROPERTY(qreal largeTitle READ largeTitle CONSTANT)

public:
    using QObject::QObject;

    static qreal body();
    static qreal caption();
    static qreal title();
    static qreal largeTitle();
};
