#include "design/SymbolIcons.h"

#include <QFile>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

const QString iconFolder = u":/Vellastrom/icons/"_s;

// symbol-icons.txt, compiled into the resources next to the icons it names.
QHash<QString, QString> readIconTable()
{
    QHash<QString, QString> table;
    QFile file(iconFolder + u"symbol-icons.txt"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return table;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() == 2)
            table.insert(fields[0], iconFolder + fields[1] + u".svg"_s);
    }
    return table;
}

const QHash<QString, QString> &iconTable()
{
    static const QHash<QString, QString> table = readIconTable();
    return table;
}

} // namespace

bool SymbolIcons::contains(const QString &symbolName)
{
    return symbolName != "fallback"_L1 && iconTable().contains(symbolName);
}

QString SymbolIcons::resourcePath(const QString &symbolName)
{
    return contains(symbolName) ? iconTable().value(symbolName) : fallbackResourcePath();
}

QString SymbolIcons::fallbackResourcePath()
{
    return iconTable().value(u"fallback"_s);
}
