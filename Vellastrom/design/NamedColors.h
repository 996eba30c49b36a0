#pragma once

#include <QColor>
#include <QString>

// A bot appearance's colour name as a colour: the system colours of that name in the light or the
// dark palette. Names compare exactly; every other name, the empty one included, is blue.
class NamedColors
{
public:
    static QColor named(const QString &name, bool dark);
};
