#pragma once

#include <QChar>

// Line ends as line-anchored patterns know them: LF, VT, FF, CR (CR LF counts once), NEL, LS, PS.
inline bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}
