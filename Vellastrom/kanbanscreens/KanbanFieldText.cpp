#include "kanbanscreens/KanbanFieldText.h"

#include <QQuickTextDocument>
#include <QTextDocument>

namespace {

// What a document holds, its paragraph ends as line breaks.
QString heldBy(const QTextDocument &document)
{
    return document.toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// What a plain-text document makes of `text`.
QString heldAs(const QString &text)
{
    QTextDocument document;
    document.setPlainText(text);
    return heldBy(document);
}

} // namespace

void KanbanFieldText::setArea(QQuickItem *area)
{
    if (area == m_area)
        return;
    m_area = area;
    Q_EMIT areaChanged();
    show();
}

void KanbanFieldText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    show();
    Q_EMIT textChanged();
}

void KanbanFieldText::show()
{
    if (!m_area)
        return;
    m_showing = true;
    // The area ignores a text equal to what its own folds: a no-break space would stay where the
    // text now has a space.
    if (m_area->property("text").toString() == m_text)
        m_area->setProperty("text", QString());
    m_area->setProperty("text", m_text);
    m_showing = false;
    m_shown = m_text;
    m_shownHeld.reset();
}

void KanbanFieldText::takeEdit()
{
    if (m_showing)
        return;
    const QTextDocument *edited = document();
    if (!edited)
        return;
    const QString held = heldBy(*edited);
    if (!m_shownHeld)
        m_shownHeld = heldAs(m_shown);
    const QString text = held == *m_shownHeld ? m_shown : held;
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

QTextDocument *KanbanFieldText::document() const
{
    const auto *document = m_area ? m_area->property("textDocument").value<QQuickTextDocument *>() : nullptr;
    return document ? document->textDocument() : nullptr;
}
