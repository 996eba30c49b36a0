#pragma once

#include "transcript/ReplyTextStyle.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QtQmlIntegration>

#include <memory>

class QTextDocument;

// One message's Markdown as reply text for read-only text views, one per piece of a few thousand
// characters (the rows of this list, the pieces shown so far): rebuilt when the text or a colour
// changes, pictures shown as links to their addresses (never fetched), and a piece's selection
// kept across a rebuild as long as its text up to the selection's end is unchanged. A long text is
// read on a worker thread, and its pieces come a frame's worth at a time, so that no text of any
// length or depth holds the window.
class ReplyTextDocument : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    // Some pieces wait for a frame of their own.
    Q_PROPERTY(bool filling READ filling NOTIFY fillingChanged)
    Q_PROPERTY(QColor labelColor MEMBER m_labelColor NOTIFY styleChanged)
    Q_PROPERTY(QColor secondaryLabelColor MEMBER m_secondaryLabelColor NOTIFY styleChanged)
    Q_PROPERTY(QColor linkColor MEMBER m_linkColor NOTIFY styleChanged)
    Q_PROPERTY(QColor quaternaryLabelColor MEMBER m_quaternaryLabelColor NOTIFY styleChanged)
    Q_PROPERTY(QColor separatorColor MEMBER m_separatorColor NOTIFY styleChanged)

public:
    // A piece starts at a paragraph once the one before weighs this much (see makeReplyPieces).
    static constexpr qsizetype pieceLength = 2048;
    // Texts up to this long are read at once; longer ones on a worker thread.
    static constexpr qsizetype readAtOnce = 4096;
    // What the pieces shown in one frame may weigh at most (see replyPieceWeight), but for a
    // heavier first piece.
    static constexpr qsizetype frameBudget = 8192;

    explicit ReplyTextDocument(QObject *parent = nullptr);
    ~ReplyTextDocument() override;

    const QString &content() const { return m_content; }
    void setContent(const QString &content);
    bool filling() const { return m_shownPieces < m_pieces.size(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void classBegin() override { }
    void componentComplete() override;

    // Puts the piece into a piece's view, whose document is replaced. Given the view's selection
    // before, it answers the selection to show: kept when the text up to its end is unchanged,
    // else none (0, 0).
    Q_INVOKABLE QPoint fill(int index, QQuickTextDocument *view, int selectionStart, int selectionEnd) const;
    // Shows the pieces that fit in the next frame.
    Q_INVOKABLE void showMore();
    // Opens a clicked link outside the application when it is an http, https or mailto address (a
    // mail link with only its addresses and its subject, cc, bcc and body).
    Q_INVOKABLE void openLink(const QString &link) const;

Q_SIGNALS:
    void contentChanged();
    void fillingChanged();
    void styleChanged();
    // The pieces were built again: the views shown are to be filled again.
    void piecesChanged();

private:
    void rebuild();
    void scheduleRebuild();
    QCoro::Task<void> readOnWorker(quint64 generation, QString content, ReplyTextStyle style);
    void setPieces(QList<std::shared_ptr<QTextDocument>> pieces, bool withinFrame);
    void setShownPieces(int shown);
    // How many pieces show after the next frame when `shown` show now.
    int shownAfterFrame(int shown) const;

    QString m_content;
    bool m_complete = false;
    bool m_rebuildScheduled = false;
    // Raised by each rebuild: a worker's result for an older one is dropped.
    quint64 m_generation = 0;
    QList<std::shared_ptr<QTextDocument>> m_pieces;
    int m_shownPieces = 0;
    QColor m_labelColor;
    QColor m_secondaryLabelColor;
    QColor m_linkColor;
    QColor m_quaternaryLabelColor;
    QColor m_separatorColor;
};
