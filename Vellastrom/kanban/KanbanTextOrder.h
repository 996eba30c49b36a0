#pragma once

#include <QStringList>

// The texts each once, canonically equivalent ones counting as one (the first kept), ordered by
// the code points of their composed forms: case-sensitive, the same in every locale, so "Zed"
// comes before "ann".
QStringList distinctInCodePointOrder(const QStringList &texts);
