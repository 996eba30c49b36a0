/*
 * Answers what the push and relay records ask of a text: its UTF-8 size, and whether it is blank,
 * is lower-case hexadecimal or holds control characters. The size and control checks walk whole
 * Unicode scalars, because half of a surrogate pair has neither the right byte count nor the right
 * category. The blank and hexadecimal checks look at single code units.
 */
#include "ProtocolText.h"

#include <algorithm>

namespace {

// Calls visit with each scalar of the text; an unpaired surrogate is passed as it is.
template <typename Visit> bool allScalars(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        // The bound is tested before the next unit is read, so a high surrogate at the end of the
        // text is visited alone.
        if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!visit(scalar))
            return false;
    }
    return true;
}

bool isNewline(char32_t scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85;
}

bool isTrimmed(QChar character)
{
    switch (character.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return isNewline(character.unicode());
    }
}

bool isLowerHexDigit(QChar character)
{
    const char16_t c = character.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'\xFF10' && c <= u'\xFF19')
        || (c >= u'\xFF41' && c <= u'\xFF46');
}

bool isPlainLowerHexDigit(QChar character)
{
    const char16_t c = character.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

} // namespace

qsizetype utf8Length(QStringView text)
{
    qsizetype length = 0;
    allScalars(text, [&](char32_t scalar) {
        // One character from each of the four ranges adds 1 + 2 + 3 + 4 = 10 bytes. An unpaired
        // surrogate counts as 3.
        length += scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
        return true;
    });
    return length;
}

bool containsControlCharacters(QStringView text, bool allowNewlines)
{
    return !allScalars(text, [&](char32_t scalar) {
        const QChar::Category category = QChar::category(scalar);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            return true;
        // A tab (U+0009) lies outside the newline range and still counts as a control character.
        // So does the zero-width joiner, a format character found inside many emoji.
        return allowNewlines && isNewline(scalar);
    });
}

// An empty text is blank, since all_of holds for an empty range.
bool isBlank(QStringView text)
{
    // Every trimmed character lies in the Basic Multilingual Plane, so code units suffice.
    return std::all_of(text.begin(), text.end(), isTrimmed);
}

bool isLowerHexDigitText(QStringView text, qsizetype length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), isLowerHexDigit);
}

bool isPlainLowerHexText(QStringView text, qsizetype length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), isPlainLowerHexDigit);
}
