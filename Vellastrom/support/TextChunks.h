#pragma once

#include <QString>
#include <QStringList>

// A long message text cut into pieces that a view lays out one by one, so that a reply growing at
// its end re-lays out only its last piece. A piece ends at the first line break after
// `preferredLength` characters, else at the first white space after twice that, else after four
// times that (never inside a surrogate pair). Appending text never moves an earlier cut.
class TextChunks
{
public:
    static constexpr qsizetype preferredLength = 1024;

    static QStringList split(const QString &text);
};
