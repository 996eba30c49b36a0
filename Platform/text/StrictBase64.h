#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Standard base64 (RFC 4648 alphabet with "+" and "/"), always padded.
QByteArray base64Text(QByteArrayView bytes);
// Reads only canonical padded standard base64: no white space, no missing or extra padding, no
// URL-safe letters, and no non-zero bits in the unused part of the last group.
std::optional<QByteArray> decodeStrictBase64(QByteArrayView text);
