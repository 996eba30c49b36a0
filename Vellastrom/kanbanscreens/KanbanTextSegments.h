#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The text of a kanban sheet's field as segments that the field edits one at a time: a long text
// shows a frame's budget of characters at a time, so that opening it holds the window back for no
// length, and a keystroke lays out again only the segment it changed. A text of up to `wholeLength`
// characters is one segment. Rows are the segments shown so far; `text` is always the whole text.
class KanbanTextSegments : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool filling READ filling NOTIFY fillingChanged)

public:
    static constexpr qsizetype wholeLength = 8192;
    // A longer text is cut as TextChunks cuts with this preferred length.
    static constexpr qsizetype preferredLength = 2048;

    enum Role { SegmentRole = Qt::UserRole + 1 };

    // A segment, and whether a line break (belonging to neither) lies between it and the next.
    struct Segment
    {
        QString text;
        bool lineBreakAfter = false;
    };

    using QAbstractListModel::QAbstractListModel;

    static QList<Segment> split(const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool filling() const { return m_shown < m_segments.size(); }
    QList<Segment> segments() const { return m_segments; }

    // Shows the segments of the next frame's budget.
    Q_INVOKABLE void showMore();
    // The shown segment at `index` now reads `segment`.
    Q_INVOKABLE void edit(int index, const QString &segment);
    // Removes what lies just before the shown segment at `index` (the line break, else the previous
    // segment's last character) and joins the two segments; the caret's place in the joined segment,
    // which takes the previous one's index, or -1 when there is none.
    Q_INVOKABLE int removeBefore(int index);
    // Removes what lies just after the shown segment at `index` (the line break, else the next
    // segment's first character) and joins the two segments; the caret's place in the joined segment.
    Q_INVOKABLE int removeAfter(int index);
    // The whole text, as a paste or a key over all of it makes it: a call, where a write to `text`
    // from QML would undo the field's binding of it to its form.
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

    QList<Segment> m_segments{Segment{}};
    int m_shown = 1;
    QString m_text;
};
