/*
 * Flattens text by splitting, trimming and rejoining it.
 */
#include "support/SingleLineText.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

QString singleLineText(const QString &text)
{
    static const QRegularExpression lineBreaks(u"\\r\\n|[\\n\\r\\v\\f\\x{85}\\x{2028}\\x{2029}]"_s);
    QStringList lines = text.split(lineBreaks, Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    // Trimming can leave a line of spaces empty, which skipping empty parts did not catch.
    lines.removeAll(QString());
    return lines.join(u' ');
}
