/*
 * Rebuilds a name character by character, replacing each bidirectional control with its code
 * point.
 */
#include "FileNameText.h"

namespace {

bool isBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString visibleFileName(const QString &name)
{
    QString shown;
    for (const QChar c : name) {
        // Pads to four hexadecimal digits, so U+061C becomes "<U+061C>".
        if (isBidiControl(c.unicode()))
            shown += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}
