#include "support/IsolatedText.h"

#include <QList>

namespace {

constexpr char16_t leftToRightEmbedding = 0x202A;
constexpr char16_t rightToLeftEmbedding = 0x202B;
constexpr char16_t popDirectionalFormatting = 0x202C;
constexpr char16_t leftToRightOverride = 0x202D;
constexpr char16_t rightToLeftOverride = 0x202E;
constexpr char16_t leftToRightIsolate = 0x2066;
constexpr char16_t rightToLeftIsolate = 0x2067;
constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;

// Where the bidirectional algorithm starts a new paragraph, which ends every isolate and embedding.
bool isParagraphSeparator(char16_t c)
{
    return c == u'\n' || c == u'\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

enum class Opened { embedding, isolate };

void appendIsolatedLine(QString &result, QStringView line)
{
    result.append(QChar(firstStrongIsolate));
    QList<Opened> open;
    for (const QChar character : line) {
        switch (character.unicode()) {
        case leftToRightEmbedding:
        case rightToLeftEmbedding:
        case leftToRightOverride:
        case rightToLeftOverride:
            open.append(Opened::embedding);
            break;
        case leftToRightIsolate:
        case rightToLeftIsolate:
        case firstStrongIsolate:
            open.append(Opened::isolate);
            break;
        case popDirectionalFormatting:
            // A pop outside an embedding of this text would end one around it.
            if (open.isEmpty() || open.last() != Opened::embedding)
                continue;
            open.removeLast();
            break;
        case popDirectionalIsolate:
            // A pop without an isolate of its own would end ours. One that has one also ends the
            // embeddings opened inside that isolate.
            if (!open.contains(Opened::isolate))
                continue;
            while (open.takeLast() != Opened::isolate) { }
            break;
        default:
            break;
        }
        result.append(character);
    }
    while (!open.isEmpty())
        result.append(QChar(open.takeLast() == Opened::isolate ? popDirectionalIsolate : popDirectionalFormatting));
    result.append(QChar(popDirectionalIsolate));
}

} // namespace

QString isolatedText(QStringView text)
{
    QString result;
    if (text.isEmpty())
        return result;
    result.reserve(text.size() + 2);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isParagraphSeparator(text[i].unicode()))
            continue;
        if (i > lineStart)
            appendIsolatedLine(result, text.sliced(lineStart, i - lineStart));
        if (i < text.size())
            result.append(text[i]);
        lineStart = i + 1;
    }
    return result;
}
