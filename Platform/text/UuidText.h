#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// The canonical text of a UUID: 36 characters, upper-case hexadecimal, 8-4-4-4-12, no braces.
QString uuidText(const QUuid &uuid);
// A new random UUID in canonical text.
QString newUuidText();
// Reads exactly the 8-4-4-4-12 form (either letter case); anything else gives no UUID.
std::optional<QUuid> parseUuidText(QStringView text);
