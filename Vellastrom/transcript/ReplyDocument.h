#pragma once

#include "transcript/ReplyTextStyle.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class QTextDocument;

// Reply text: a chat message's Markdown (GitHub dialect, raw HTML shown as text) set as a styled
// document for the native message rows.

// Replaces the document's contents with the text's: headers, lists with their own markers,
// quotes, code, tables, links, and the pictures already loaded (fitted to the width); a picture
// not loaded yet shows its alternative text as a link to it.
void makeReplyDocument(QTextDocument &document, const QString &text, const QHash<QUrl, QImage> &images, qreal width,
    const ReplyTextStyle &style);

// The same text cut into documents of a few thousand characters each, for a view that lays them
// out one at a time. A piece weighs its characters and, for each paragraph, as much as a few dozen
// more (what a view spends on a paragraph of its own) and, for each change of format within a
// paragraph, as much as a few more; it ends before the first paragraph or table
// that begins once it weighs `pieceLength`, and a paragraph that would take it past twice that
// goes on in the next piece (cut after a white space where there is one). Pictures show as links to
// their addresses. Nothing is laid out: the pieces may be made on any thread.
QList<std::shared_ptr<QTextDocument>> makeReplyPieces(
    const QString &text, const ReplyTextStyle &style, qsizetype pieceLength);
// What a piece weighs, as above.
qsizetype replyPieceWeight(const QTextDocument &piece);
