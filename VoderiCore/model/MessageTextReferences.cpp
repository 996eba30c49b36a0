// The two readers of file references in message text. Both scan by hand, in one pass with
// remembered look-aheads, so that no input (a 100 KB line of unclosed quotes, say) costs more than
// linear time; each follows the backtracking grammar it implements exactly.
#include "MessageAttachment.h"

#include "text/LineTerminator.h"

#include <QSet>

namespace {

struct Reference
{
    qsizetype start = 0;
    qsizetype end = 0;
    QString path;
};

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The first position at or after `from` that holds `target`, remembered across calls whose
// starting points only grow, so repeated searches over the same stretch cost nothing.
class ForwardSearch
{
public:
    ForwardSearch(QStringView text, bool (*isTarget)(QChar))
        : m_text(text)
        , m_isTarget(isTarget)
    { }

    qsizetype from(qsizetype position)
    {
        if (position > m_found || position < m_searchedFrom || m_searchedFrom < 0) {
            m_searchedFrom = position;
            m_found = position;
            while (m_found < m_text.size() && !m_isTarget(m_text[m_found]))
                ++m_found;
        }
        return m_found;
    }

private:
    QStringView m_text;
    bool (*m_isTarget)(QChar);
    qsizetype m_searchedFrom = -1;
    qsizetype m_found = 0;
};

// "[Image attached at:" + white space + path + "]", any letter case, anywhere. The path is one
// or more characters other than "]", CR and LF. The white space before it is greedy, so a path
// normally starts after it; when only white space stands before the "]", its last character is
// the path.
QList<Reference> imageReferences(QStringView text)
{
    static const QString opening = QStringLiteral("[Image attached at:");
    ForwardSearch stops(text, [](QChar c) { return c == u']' || c == u'\r' || c == u'\n'; });
    QList<Reference> found;
    qsizetype from = 0;
    qsizetype start;
    while ((start = text.indexOf(opening, from, Qt::CaseInsensitive)) >= 0) {
        const qsizetype afterColon = start + opening.size();
        qsizetype pathStart = afterColon;
        while (pathStart < text.size() && text[pathStart].isSpace())
            ++pathStart;
        std::optional<Reference> reference;
        if (pathStart < text.size() && text[pathStart] != u']') {
            const qsizetype stop = stops.from(pathStart);
            if (stop < text.size() && text[stop] == u']')
                reference = Reference{start, stop + 1, text.sliced(pathStart, stop - pathStart).toString()};
        } else if (pathStart < text.size() && pathStart > afterColon && text[pathStart - 1] != u'\r'
            && text[pathStart - 1] != u'\n') {
            reference = Reference{start, pathStart + 1, text.sliced(pathStart - 1, 1).toString()};
        }
        if (reference) {
            from = reference->end;
            found.append(*reference);
        } else {
            from = start + 1;
        }
    }
    return found;
}

// A whole line "@file:" or "@image:" (any letter case) + path + spaces or tabs. The path is
// quoted with double quotes, single quotes or backticks (and may then span lines), or bare (no
// white space). A quoted form that does not end its line gives way to the bare form.
QList<Reference> fileReferenceLines(QStringView text)
{
    const qsizetype size = text.size();
    const auto lineEndsAt = [&](qsizetype position) {
        while (position < size && isBlank(text[position]))
            ++position;
        return position == size || isLineTerminator(text[position]) ? std::optional<qsizetype>(position) : std::nullopt;
    };
    const auto nextLineStart = [&](qsizetype position) -> qsizetype {
        while (position < size && !isLineTerminator(text[position]))
            ++position;
        if (position == size)
            return -1;
        return text[position] == u'\r' && position + 1 < size && text[position + 1] == u'\n' ? position + 2
                                                                                             : position + 1;
    };
    ForwardSearch doubleQuotes(text, [](QChar c) { return c == u'"'; });
    ForwardSearch singleQuotes(text, [](QChar c) { return c == u'\''; });
    ForwardSearch backticks(text, [](QChar c) { return c == u'`'; });
    // Lines that share one closing quote share the test of what follows it.
    qsizetype lastClosing = -1;
    std::optional<qsizetype> lastClosingEnd;

    QList<Reference> found;
    for (qsizetype line = 0; line >= 0 && line < size;) {
        qsizetype pathStart = -1;
        const QStringView rest = text.sliced(line);
        if (rest.startsWith(u"@file:", Qt::CaseInsensitive))
            pathStart = line + 6;
        else if (rest.startsWith(u"@image:", Qt::CaseInsensitive))
            pathStart = line + 7;
        std::optional<Reference> reference;
        if (pathStart >= 0 && pathStart < size) {
            const QChar first = text[pathStart];
            ForwardSearch *quotes = first == u'"' ? &doubleQuotes
                : first == u'\''                  ? &singleQuotes
                : first == u'`'                   ? &backticks
                                                  : nullptr;
            if (quotes) {
                const qsizetype closing = quotes->from(pathStart + 1);
                if (closing < size && closing > pathStart + 1) {
                    if (closing != lastClosing) {
                        lastClosing = closing;
                        lastClosingEnd = lineEndsAt(closing + 1);
                    }
                    if (lastClosingEnd)
                        reference = Reference{
                            line, *lastClosingEnd, text.sliced(pathStart + 1, closing - pathStart - 1).toString()};
                }
            }
            if (!reference) {
                qsizetype pathEnd = pathStart;
                while (pathEnd < size && !text[pathEnd].isSpace())
                    ++pathEnd;
                if (pathEnd > pathStart) {
                    if (const auto end = lineEndsAt(pathEnd))
                        reference = Reference{line, *end, text.sliced(pathStart, pathEnd - pathStart).toString()};
                }
            }
        }
        if (reference) {
            found.append(*reference);
            line = nextLineStart(reference->end);
        } else {
            line = nextLineStart(line);
        }
    }
    return found;
}

// Takes the usable references out of the text, building what remains in one pass; their
// attachments come in text order.
QList<MessageAttachment> takeReferences(QString &text, const QList<Reference> &references)
{
    QString remaining;
    QList<MessageAttachment> taken;
    qsizetype kept = 0;
    for (const Reference &reference : references) {
        if (reference.path.isEmpty() || reference.path.contains(u"://"))
            continue;
        if (taken.isEmpty()) {
            remaining.reserve(text.size());
            taken.reserve(references.size());
        }
        remaining.append(QStringView(text).sliced(kept, reference.start - kept));
        kept = reference.end;
        taken.append(MessageAttachment(reference.path, std::nullopt, std::nullopt, std::nullopt));
    }
    if (!taken.isEmpty()) {
        remaining.append(QStringView(text).sliced(kept));
        text = std::move(remaining);
    }
    return taken;
}

// One MEDIA directive line, matched as a whole: blanks, an optional "- " or "* " bullet, up to
// three emphasis characters, "MEDIA:", blanks, the value (double-quoted, single-quoted, or bare and
// as short as possible), up to three emphasis characters, blanks and an optional final CR. Gives
// the value; nothing when the line is no directive or its value could not start with "/" (the
// grammar's remaining readings put a blank first, which no directive value keeps).
std::optional<QString> directiveValue(QStringView line)
{
    const auto isEmphasis = [](QChar c) { return c == u'*' || c == u'_' || c == u'`'; };
    const qsizetype size = line.size();
    qsizetype i = 0;
    while (i < size && isBlank(line[i]))
        ++i;
    if (i + 1 < size && (line[i] == u'-' || line[i] == u'*') && line[i + 1] == u' ')
        i += 2;
    qsizetype emphasis = 0;
    while (i < size && isEmphasis(line[i]) && emphasis <= 3) {
        ++i;
        ++emphasis;
    }
    if (emphasis > 3 || !line.sliced(i).startsWith(u"MEDIA:"))
        return std::nullopt;
    i += 6;
    while (i < size && isBlank(line[i]))
        ++i;
    if (i == size)
        return std::nullopt;

    // The earliest position from which the rest of the line is a valid ending; every later
    // position is one too.
    qsizetype tail = size;
    if (tail > 0 && line[tail - 1] == u'\r')
        --tail;
    while (tail > 0 && isBlank(line[tail - 1]))
        --tail;
    for (int taken = 0; taken < 3 && tail > 0 && isEmphasis(line[tail - 1]); ++taken)
        --tail;

    const QChar first = line[i];
    if (first == u'"' || first == u'\'') {
        qsizetype closing = i + 1;
        while (closing < size && line[closing] != first && line[closing] != u'\r')
            ++closing;
        if (closing < size && line[closing] == first && closing > i + 1 && closing + 1 >= tail)
            return line.sliced(i + 1, closing - i - 1).toString();
    }
    const qsizetype end = std::max(tail, i + 1);
    const qsizetype carriageReturn = line.indexOf(u'\r', i);
    if (carriageReturn >= 0 && end > carriageReturn)
        return std::nullopt;
    return line.sliced(i, end - i).toString();
}

} // namespace

MessageAttachment::Extraction MessageAttachment::extractReferences(const QString &text)
{
    QString remaining = text;
    QList<MessageAttachment> attachments;
    // File lines are read in the text left by the image references; their attachments come first.
    if (remaining.contains(u'['))
        attachments = takeReferences(remaining, imageReferences(remaining));
    if (remaining.contains(u'@'))
        attachments = takeReferences(remaining, fileReferenceLines(remaining)) + attachments;
    QSet<QString> seen;
    seen.reserve(attachments.size());
    QList<MessageAttachment> unique;
    unique.reserve(attachments.size());
    for (MessageAttachment &attachment : attachments) {
        if (!seen.contains(attachment.id)) {
            seen.insert(attachment.id);
            unique.append(std::move(attachment));
        }
    }
    return {remaining.trimmed(), unique};
}

MessageAttachment::Extraction MessageAttachment::mediaAttachments(const QString &text)
{
    if (!text.contains(u"MEDIA:"))
        return {text.trimmed(), {}};
    QStringList kept;
    QList<MessageAttachment> attachments;
    QSet<QString> named;
    std::optional<QStringView> fence;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        qsizetype from = 0;
        qsizetype to = line.size();
        while (from < to && isBlank(line[from]))
            ++from;
        while (to > from && isBlank(line[to - 1]))
            --to;
        const QStringView trimmed = line.sliced(from, to - from);
        if (trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~")) {
            const QStringView marker = trimmed.first(3);
            if (!fence)
                fence = marker;
            else if (*fence == marker)
                fence.reset();
            kept.append(line.toString());
            continue;
        }
        const auto value = fence ? std::nullopt : directiveValue(line);
        const bool directive = value && (value->startsWith(u'/') || value->startsWith(u"~/"))
            && !value->contains(u"://") && !value->contains(QChar(u'\0'))
            && mime(*value) != u"application/octet-stream";
        if (!directive) {
            kept.append(line.toString());
            continue;
        }
        if (!named.contains(*value)) {
            named.insert(*value);
            attachments.append(MessageAttachment(*value, std::nullopt, std::nullopt, std::nullopt));
        }
    }
    return {kept.join(u'\n').trimmed(), attachments};
}
