#pragma once

#include <QString>

// The symbol names the views use (bot symbols among them), mapped to bundled SVG icons. A name
// without an icon of its own gets the fallback icon.
class SymbolIcons
{
public:
    // Whether the name has an icon of its own.
    static bool contains(const QString &symbolName);
    // The resource path of the name's SVG, or of the fallback icon.
    static QString resourcePath(const QString &symbolName);
    // Whether the name's icon is drawn with its shapes filled.
    static bool isFilled(const QString &symbolName);
    static QString fallbackResourcePath();
};
