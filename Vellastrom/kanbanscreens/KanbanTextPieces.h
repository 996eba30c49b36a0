#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The text of a kanban sheet's field as pieces that the field edits one at a time: a long text
// shows a frame's budget of characters at a time, so that opening it holds the window back for no
// length, and a keystroke lays out again only the piece it changed. A text of up to `wholeLength`
// characters is one piece. Rows are the pieces shown so far; `text` is always the whole text.
class KanbanTextPieces : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool filling READ filling NOTIFY fillingChanged)

public:
    static constexpr qsizetype wholeLength = 8192;
    // A longer text is cut as TextChunks cuts with this preferred length.
    static constexpr qsizetype preferredLength = 2048;

    enum Role { PieceRole = Qt::UserRole + 1 };

    // A piece, and whether a line break (not part of either) lies between it and the next.
    struct Piece
    {
        QString text;
        bool lineBreakAfter = false;
        bool operator==(const Piece &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    static QList<Piece> split(const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool filling() const { return m_shown < m_pieces.size(); }
    QList<Piece> pieces() const { return m_pieces; }

    // Shows the pieces of the next frame's budget.
    Q_INVOKABLE void showMore();
    // The shown piece at `index` now reads `piece`.
    Q_INVOKABLE void edit(int index, const QString &piece);
    // Removes what lies just before the shown piece at `index` (the line break, else the previous
    // piece's last character) and joins the two pieces; the caret's place in the joined piece,
    // which takes the previous one's index, or -1 when there is none.
    Q_INVOKABLE int removeBefore(int index);
    // Removes what lies just after the shown piece at `index` (the line break, else the next
    // piece's first character) and joins the two pieces; the caret's place in the joined piece.
    Q_INVOKABLE int removeAfter(int index);
    // The whole text, as a paste or a key over all of it makes it.
    Q_INVOKABLE void replaceText(const QString &text) { setText(text); }
    Q_INVOKABLE void copyText() const;
    Q_INVOKABLE QString clipboardText() const;

Q_SIGNALS:
    void textChanged();
    void fillingChanged();

private:
    int shownAfterFrame(int shown) const;
    void join(int first, const QString &joined);
    void updateText();

    QList<Piece> m_pieces{Piece{}};
    int m_shown = 1;
    QString m_text;
};
