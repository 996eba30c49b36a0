#pragma once

#include <QString>
#include <QStringView>

// Text from a server or a user made safe to show beside other text: each of its lines wrapped in a
// first-strong isolate (U+2068 … U+2069), with its own direction controls balanced inside, so that
// no override, embedding or stray "pop" in it can close the isolate early or reorder what follows.
// The text reads the same; only unmatched pops are dropped and missing ones added at the line's end.
// Empty text stays empty.
QString isolatedText(QStringView text);
