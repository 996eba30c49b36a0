/*
 * Writes a patch as JSON and limits how much of a row's text one change carries.
 */
#include "transcript/TranscriptPatch.h"

#include "transcript/JsonObjectWriter.h"

#include <algorithm>

QByteArray TranscriptPatch::toJson() const
{
    QByteArray out;
    JsonObjectWriter object(out);
    object.string("session", session);
    object.integer("revision", revision);
    object.integer("sent", sent);
    object.boolean("loading", loading);
    // An order that is set but empty is still written, unlike empty removals and insertions, which
    // are left out.
    if (order)
        object.strings("order", *order);
    if (!removed.isEmpty())
        object.strings("removed", removed);
    if (!inserted.isEmpty())
        object.array("inserted", inserted);
    object.array("changed", changed);
    object.end();
    return out;
}

void TranscriptPatch::Insertion::writeJson(QByteArray &out) const
{
    JsonObjectWriter object(out);
    object.string("before", before);
    object.strings("ids", ids);
    object.end();
}

TranscriptPatch::Change TranscriptPatch::Change::of(
    const WebTranscriptRow &row, const WebTranscriptRow *onPage, qsizetype limit)
{
    Change change{row};
    if (!row.content)
        return change;
    const QString &text = *row.content;
    // Sending resumes after the page's text only if the new text extends it.
    if (onPage && onPage->content && !onPage->content->isEmpty() && text.startsWith(*onPage->content))
        change.contentFrom = onPage->content->size();
    // With 100 units on the page, 200 in the text and a limit of 50, end is 150: the row keeps its
    // first 150 units and `more` is set.
    qsizetype end = std::min(text.size(), change.contentFrom + limit);
    // A character of two code units stays whole.
    if (end < text.size() && end > change.contentFrom + 1 && text[end - 1].isHighSurrogate())
        --end;
    if (end < text.size()) {
        change.row.content = text.first(end);
        change.more = true;
    }
    return change;
}
