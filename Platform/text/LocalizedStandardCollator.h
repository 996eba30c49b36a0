#pragma once

#include <QCollator>

// The order in which a file browser lists names, in the user's locale: letter case ignored and
// runs of digits compared by their value ("item1", "Item2", "item10"). Under the C locale, whose
// collation knows neither, English rules stand in.
QCollator localizedStandardCollator();
