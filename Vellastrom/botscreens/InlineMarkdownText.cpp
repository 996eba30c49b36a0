/*
 * Reduces a text to its plain words one line at a time. plainInlineMarkdown() sets a line's outer
 * white space aside, plainInlineLine() escapes a leading block mark and collects the text md4c
 * reports, and the white space is then put back. As lines are parsed apart, emphasis that opens on
 * one line and closes on the next is not recognised.
 */
#include "botscreens/InlineMarkdownText.h"

#include <QRegularExpression>

#include <md4c.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

QString decodedEntity(const QString &entity)
{
    static const QHash<QString, QString> named{{u"&amp;"_s, u"&"_s}, {u"&lt;"_s, u"<"_s}, {u"&gt;"_s, u">"_s},
        {u"&quot;"_s, u"\""_s}, {u"&apos;"_s, u"'"_s}, {u"&nbsp;"_s, QString(QChar(0xa0))}};
    if (const auto found = named.constFind(entity); found != named.constEnd())
        return *found;
    if (entity.startsWith(u"&#"_s) && entity.endsWith(u';')) {
        const bool hex = entity.size() > 2 && (entity[2] == u'x' || entity[2] == u'X');
        bool ok = false;
        // The digits lie between the opening marks and the semicolon. "&#65;" has 5 characters, so
        // mid(2, 2) gives "65", the letter A; "&#x41;" has 6, so mid(3, 2) gives "41" in base 16,
        // the same letter.
        const uint code = entity.mid(hex ? 3 : 2, entity.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        // Zero, the surrogates and numbers past 0x10FFFF become the replacement character, as do
        // digits that do not parse.
        if (ok && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff)) {
            const char32_t scalar = code;
            return QString::fromUcs4(&scalar, 1);
        }
        return QString(QChar::ReplacementCharacter);
    }
    // A name outside the table, such as "&copy;", stays as typed.
    return entity;
}

// Backslash-escapes the mark that would make the line a block of its own (a heading, a list item,
// a quote, a fence, a rule or a link definition), so that the line reads as inline text only.
QString withoutBlockSyntax(QString line)
{
    static const QRegularExpression orderedItem(u"^[0-9]{1,9}(?=[.)]([ \t]|$))"_s);
    static const QRegularExpression rule(u"^([-*_])([ \t]*\\1){2,}[ \t]*$"_s);
    static const QRegularExpression fence(u"^(```|~~~)"_s);
    static const QRegularExpression linkDefinition(u"^\\[[^\\]]*\\]:"_s);
    // front() needs a line that is not empty; plainInlineMarkdown() skips blank lines before they
    // get here.
    const QChar first = line.front();
    const bool markThenBlank = line.size() == 1 || isBlank(line[1]);
    // For a numbered item the backslash goes after the digits, "12. Milk" becoming "12\. Milk":
    // before a digit it would be no escape and would show up in the result.
    if (const QRegularExpressionMatch item = orderedItem.match(line); item.hasMatch())
        line.insert(item.capturedEnd(), u'\\');
    else if (first == u'#' || first == u'>' || rule.match(line).hasMatch() || fence.match(line).hasMatch()
        || linkDefinition.match(line).hasMatch()
        || ((first == u'-' || first == u'+' || first == u'*') && markThenBlank))
        line.prepend(u'\\');
    return line;
}

std::optional<QString> plainInlineLine(const QString &line)
{
    QString plain;
    MD_PARSER parser{};
    // With HTML off, a tag such as <b> is reported as ordinary text and stays in the result.
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_NOINDENTEDCODEBLOCKS | MD_FLAG_STRIKETHROUGH;
    // Marks of emphasis or links do not reach the text callback, so these events need no handling.
    // Returning 0 lets the parse go on.
    parser.enter_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
    parser.leave_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
    parser.enter_span = [](MD_SPANTYPE, void *, void *) { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void *, void *) { return 0; };
    // md4c takes a plain function pointer, so the lambda cannot capture; the string to fill
    // arrives as the last argument given to md_parse().
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *out) {
        QString &plain = *static_cast<QString *>(out);
        const QString piece = QString::fromUtf8(text, qsizetype(size));
        switch (type) {
        case MD_TEXT_NULLCHAR:
            plain += QChar::ReplacementCharacter;
            break;
        case MD_TEXT_ENTITY:
            plain += decodedEntity(piece);
            break;
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR:
            break;
        default:
            plain += piece;
        }
        return 0;
    };
    const QByteArray utf8 = withoutBlockSyntax(line).toUtf8();
    if (md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &plain) != 0)
        return std::nullopt;
    return plain;
}

} // namespace

QString plainInlineMarkdown(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        // md4c drops a paragraph's surrounding white space, so each line keeps its own.
        qsizetype start = 0;
        while (start < line.size() && isBlank(line[start]))
            ++start;
        qsizetype end = line.size();
        while (end > start && isBlank(line[end - 1]))
            --end;
        if (start == end)
            continue;
        const std::optional<QString> plain = plainInlineLine(line.sliced(start, end - start));
        // One failed line gives back the whole original text, so that a result is never half
        // converted.
        if (!plain)
            return text;
        // For "  *hi* " start is 2 and end is 6, which gives "  hi " with both margins kept.
        line = line.first(start) + *plain + line.sliced(end);
    }
    return lines.join(u'\n');
}
