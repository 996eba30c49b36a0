#pragma once

#include <QString>

// A file name as the user is to see it: every bidirectional control character (embeddings,
// overrides, isolates and the directional marks) becomes a visible mark such as "<U+202E>", so
// that a name cannot reorder itself to fake its extension ("invoice" U+202E "fdp.exe" would
// otherwise read "invoiceexe.pdf"). Everything else is kept as it is.
QString visibleFileName(const QString &name);
