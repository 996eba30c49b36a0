/*
 * Encodes through Qt and decodes through a lookup table. The decoder takes every group but the
 * last in a loop that allows no padding, then reads the last group letter by letter, where pads
 * and their unused bits are checked. Rejected text gives no value, while empty text gives an empty
 * array.
 */
#include "StrictBase64.h"

#include <array>

namespace {

// The value of each base64 letter; -1 for every other byte.
constexpr std::array<qint8, 256> sextets = [] {
    std::array<qint8, 256> table{};
    table.fill(-1);
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int value = 0; value < 64; ++value)
        table[static_cast<unsigned char>(letters[value])] = qint8(value);
    return table;
}();

} // namespace

QByteArray base64Text(QByteArrayView bytes)
{
    // Wraps the bytes without copying; the view need only last for this call, as the encoded
    // result is a new array.
    return QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64();
}

std::optional<QByteArray> decodeStrictBase64(QByteArrayView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    if (text.isEmpty())
        return QByteArray();
    // Sized as if there were no padding; truncated at the end.
    QByteArray out(text.size() / 4 * 3, Qt::Uninitialized);
    auto *next = reinterpret_cast<unsigned char *>(out.data());
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype last = text.size() - 4;
    // Every group before the last holds four letters: any other byte makes one value negative.
    for (qsizetype group = 0; group < last; group += 4) {
        const int values[4]
            = {sextets[bytes[group]], sextets[bytes[group + 1]], sextets[bytes[group + 2]], sextets[bytes[group + 3]]};
        if ((values[0] | values[1] | values[2] | values[3]) < 0)
            return std::nullopt;
        // "TWFu" has the values 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
        const quint32 bits
            = quint32(values[0]) << 18 | quint32(values[1]) << 12 | quint32(values[2]) << 6 | quint32(values[3]);
        next[0] = static_cast<unsigned char>(bits >> 16);
        next[1] = static_cast<unsigned char>(bits >> 8);
        next[2] = static_cast<unsigned char>(bits);
        next += 3;
    }
    // The last group may end in one or two pads, and the bits they leave unused must be zero.
    int values[4];
    int padding = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = bytes[last + i];
        // A pad in the first two places falls through to the table and is refused there.
        if (c == '=' && i >= 2) {
            values[i] = 0;
            ++padding;
            continue;
        }
        if (padding > 0)
            return std::nullopt;
        values[i] = sextets[c];
        if (values[i] < 0)
            return std::nullopt;
    }
    const quint32 bits
        = quint32(values[0]) << 18 | quint32(values[1]) << 12 | quint32(values[2]) << 6 | quint32(values[3]);
    // "QQ==" gives 0x410000 and decodes to "A"; "QR==" gives 0x411000, whose low 16 bits are not
    // zero, so it is refused.
    if ((padding == 1 && (bits & 0xFF)) || (padding == 2 && (bits & 0xFFFF)))
        return std::nullopt;
    *next++ = static_cast<unsigned char>(bits >> 16);
    if (padding < 2)
        *next++ = static_cast<unsigned char>(bits >> 8);
    if (padding < 1)
        *next++ = static_cast<unsigned char>(bits);
    out.truncate(next - reinterpret_cast<const unsigned char *>(out.constData()));
    return out;
}
