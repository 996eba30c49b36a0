/*
 * Resolves symbol names to SVG resource paths through a table read from a text resource on first
 * use and kept for the rest of the run. Lookups go through contains(), which decides between a
 * name's own entry and the fallback one. If the table cannot be opened it stays empty, and every
 * path comes back empty.
 */
#include "design/SymbolIcons.h"

#include <QFile>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

const QString iconFolder = u":/Vellastrom/icons/"_s;

struct Icon
{
    QString path;
    bool filled = false;
};

// symbol-icons.txt, compiled into the resources next to the icons it names.
QHash<QString, Icon> readIconTable()
{
    QHash<QString, Icon> table;
    QFile file(iconFolder + u"symbol-icons.txt"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return table;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        // "gear cog filled" maps gear to cog.svg, filled; a line with another field count or
        // another third word is skipped.
        if (fields.size() == 2 || (fields.size() == 3 && fields[2] == "filled"_L1))
            table.insert(fields[0], {iconFolder + fields[1] + u".svg"_s, fields.size() == 3});
    }
    return table;
}

const QHash<QString, Icon> &iconTable()
{
    static const QHash<QString, Icon> table = readIconTable();
    return table;
}

} // namespace

bool SymbolIcons::contains(const QString &symbolName)
{
    // The fallback entry is no symbol of its own, yet resourcePath("fallback") still reaches its
    // path through the other branch.
    return symbolName != "fallback"_L1 && iconTable().contains(symbolName);
}

QString SymbolIcons::resourcePath(const QString &symbolName)
{
    return contains(symbolName) ? iconTable().value(symbolName).path : fallbackResourcePath();
}

bool SymbolIcons::isFilled(const QString &symbolName)
{
    return contains(symbolName) && iconTable().value(symbolName).filled;
}

QString SymbolIcons::fallbackResourcePath()
{
    return iconTable().value(u"fallback"_s).path;
}
