#include "UnicodeCase.h"

namespace {

constexpr char16_t capitalSigma = u'\u03A3';
constexpr char16_t smallSigma = u'\u03C3';
constexpr char16_t finalSigma = u'\u03C2';

// Punctuation that does not end a word: apostrophes, full stops, colons and their kin.
bool isInWordPunctuation(char32_t c)
{
    switch (c) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
        return true;
    default:
        return false;
    }
}

// Characters that the search for a neighbouring cased letter passes over.
bool isCaseIgnorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        return isInWordPunctuation(c);
    }
}

// Letters with a case, and the few characters that Unicode counts as cased without a mapping
// (ª, º and the squared and circled capitals of the enclosed alphanumerics).
bool isCased(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Lowercase || category == QChar::Letter_Uppercase
        || category == QChar::Letter_Titlecase || QChar::toLower(c) != c || QChar::toUpper(c) != c || c == 0x00AA
        || c == 0x00BA || (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169)
        || (c >= 0x1F170 && c <= 0x1F189);
}

char32_t codePointBefore(QStringView text, qsizetype &index)
{
    const QChar unit = text[--index];
    if (unit.isLowSurrogate() && index > 0 && text[index - 1].isHighSurrogate())
        return QChar::surrogateToUcs4(text[--index], unit);
    return unit.unicode();
}

char32_t codePointAt(QStringView text, qsizetype &index)
{
    const QChar unit = text[index++];
    if (unit.isHighSurrogate() && index < text.size() && text[index].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[index++]);
    return unit.unicode();
}

// Whether the first character before `index` (backwards) or from `index` on (forwards) that is
// not case-ignorable is a cased letter.
bool casedLetterBefore(QStringView text, qsizetype index)
{
    while (index > 0) {
        const char32_t c = codePointBefore(text, index);
        if (!isCaseIgnorable(c))
            return isCased(c);
    }
    return false;
}

bool casedLetterFrom(QStringView text, qsizetype index)
{
    while (index < text.size()) {
        const char32_t c = codePointAt(text, index);
        if (!isCaseIgnorable(c))
            return isCased(c);
    }
    return false;
}

} // namespace

QString lowercased(QStringView text)
{
    // Qt maps every character on its own, so the pieces between the capital sigmas lower-case
    // alone.
    QString lower;
    qsizetype start = 0;
    for (qsizetype sigma = text.indexOf(capitalSigma); sigma >= 0; sigma = text.indexOf(capitalSigma, start)) {
        lower += text.sliced(start, sigma - start).toString().toLower();
        const bool endsWord = casedLetterBefore(text, sigma) && !casedLetterFrom(text, sigma + 1);
        lower += endsWord ? finalSigma : smallSigma;
        start = sigma + 1;
    }
    lower += text.sliced(start).toString().toLower();
    return lower;
}
