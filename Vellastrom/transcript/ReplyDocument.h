#pragma once

#include "transcript/ReplyTextStyle.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

class QTextDocument;

// Reply text: a chat message's Markdown (GitHub dialect, raw HTML shown as text) set as a styled
// document for the native message rows.

// Replaces the document's contents with the text's: headers, lists with their own markers,
// quotes, code, tables, links, and the pictures already loaded (fitted to the width); a picture
// not loaded yet shows its alternative text as a link to it.
void makeReplyDocument(QTextDocument &document, const QString &text, const QHash<QUrl, QImage> &images, qreal width,
    const ReplyTextStyle &style);
