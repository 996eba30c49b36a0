#pragma once

#include <QString>

// The last component of a path: the text after the last "/", trailing slashes ignored. A path of
// only slashes gives "/", an empty path the empty text.
QString lastPathComponent(const QString &path);
// The text after the last "." of the last component; empty when that component has no ".".
QString pathExtension(const QString &path);
