#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQmlIntegration>

// Keeps a read-only text view's document showing one message's Markdown as reply text: rebuilt
// when the text or a colour changes, pictures shown as links to their addresses (never fetched),
// and a selection kept across a rebuild as long as the text up to its end is unchanged.
class ReplyTextDocument : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    // The view's selection, read before each rebuild.
    Q_PROPERTY(int selectionStart MEMBER m_selectionStart)
    Q_PROPERTY(int selectionEnd MEMBER m_selectionEnd)
    Q_PROPERTY(QColor labelColor MEMBER m_labelColor NOTIFY styleChanged)
    Q_PROPERTY(QColor secondaryLabelColor MEMBER m_secondaryLabelColor NOTIFY styleChanged)
    Q_PROPERTY(QColor linkColor MEMBER m_linkColor NOTIFY styleChanged)
    Q_PROPERTY(QColor quaternaryLabelColor MEMBER m_quaternaryLabelColor NOTIFY styleChanged)
    Q_PROPERTY(QColor separatorColor MEMBER m_separatorColor NOTIFY styleChanged)

public:
    explicit ReplyTextDocument(QObject *parent = nullptr);

    QQuickTextDocument *textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument *document);
    const QString &content() const { return m_content; }
    void setContent(const QString &content);
    qreal width() const { return m_width; }
    void setWidth(qreal width);

    // Opens a clicked link outside the application when it is an http, https or mailto address (a
    // mail link with only its addresses and its subject, cc, bcc and body).
    Q_INVOKABLE void openLink(const QString &link) const;
    // Builds the document again from the content. The view calls it once it is complete: a text
    // view empties its document when it completes, after the content may have been set.
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void textDocumentChanged();
    void contentChanged();
    void widthChanged();
    void styleChanged();
    // The selection the view is to show after a rebuild.
    void selectionRestored(int start, int end);

private:
    QPointer<QQuickTextDocument> m_textDocument;
    QString m_content;
    qreal m_width = 1;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    QColor m_labelColor;
    QColor m_secondaryLabelColor;
    QColor m_linkColor;
    QColor m_quaternaryLabelColor;
    QColor m_separatorColor;
};
