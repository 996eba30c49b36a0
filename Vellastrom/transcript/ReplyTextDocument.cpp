#include "transcript/ReplyTextDocument.h"

#include "text/ExternalLink.h"
#include "transcript/ReplyDocument.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextDocument>

using namespace Qt::StringLiterals;

ReplyTextDocument::ReplyTextDocument(QObject *parent)
    : QObject(parent)
{
    connect(this, &ReplyTextDocument::styleChanged, this, &ReplyTextDocument::rebuild);
}

void ReplyTextDocument::setTextDocument(QQuickTextDocument *document)
{
    if (m_textDocument == document)
        return;
    m_textDocument = document;
    Q_EMIT textDocumentChanged();
    rebuild();
}

void ReplyTextDocument::setContent(const QString &content)
{
    if (m_content == content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
    rebuild();
}

void ReplyTextDocument::setWidth(qreal width)
{
    width = std::max(width, qreal(1));
    if (qFuzzyCompare(m_width, width))
        return;
    m_width = width;
    Q_EMIT widthChanged();
}

void ReplyTextDocument::openLink(const QString &link) const
{
    if (const std::optional<QUrl> url = externalLink(link))
        QDesktopServices::openUrl(*url);
}

void ReplyTextDocument::rebuild()
{
    if (!m_textDocument)
        return;
    QTextDocument &document = *m_textDocument->textDocument();
    const QString before = document.toPlainText();
    // Read first: clearing the document moves the view's selection.
    const int start = m_selectionStart;
    const int end = m_selectionEnd;
    const ReplyTextStyle style{QGuiApplication::font(), QFontDatabase::systemFont(QFontDatabase::FixedFont),
        m_labelColor, m_secondaryLabelColor, m_linkColor, m_quaternaryLabelColor, m_separatorColor};
    // Pictures are not fetched: each shows as a link to its address, so that no request leaves for a
    // picture the user did not open.
    makeReplyDocument(document, m_content, {}, m_width, style);

    // A selection survives when the text up to its end is unchanged.
    const QString after = document.toPlainText();
    const bool kept = start < end && end <= before.size() && end <= after.size()
        && QStringView(before).first(end) == QStringView(after).first(end);
    Q_EMIT selectionRestored(kept ? start : 0, kept ? end : 0);
}
