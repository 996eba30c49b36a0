#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// "Bidi.isolate(text)" in QML: a server's or a user's text isolated from the text around it (see
// isolatedText), for the plain-text controls and for app texts that quote such a text.
class BidiIsolation : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Bidi)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString isolate(const QString &text) const;
};
