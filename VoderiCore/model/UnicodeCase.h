#pragma once

#include <QString>

// The text lower-cased with Unicode's default case mapping, the same in every locale: Qt's
// mapping, plus the one rule of context that Qt leaves out, a capital sigma that ends a word
// becoming the final sigma "ς".
QString lowercased(QStringView text);
