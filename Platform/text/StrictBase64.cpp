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
    return QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64();
}

std::optional<QByteArray> decodeStrictBase64(QByteArrayView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    QByteArray out(text.size() / 4 * 3, Qt::Uninitialized);
    char *next = out.data();
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (qsizetype group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = bytes[group + i];
            if (c == '=' && last && i >= 2) {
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
        if ((padding == 1 && (bits & 0xFF)) || (padding == 2 && (bits & 0xFFFF)))
            return std::nullopt;
        *next++ = char(bits >> 16);
        if (padding < 2)
            *next++ = char(bits >> 8 & 0xFF);
        if (padding < 1)
            *next++ = char(bits & 0xFF);
    }
    out.truncate(next - out.constData());
    return out;
}
