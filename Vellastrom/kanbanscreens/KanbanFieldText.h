#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QTextDocument;

// The text of a kanban sheet's field between its form and its text area. The form's text is shown
// as it is. What the user's edits make of it is read from the area's document with every character
// the document keeps (no-break spaces, line separators; its paragraph ends as line breaks), where
// the area's own `text` folds them. A text the user has not changed, or has changed back, stays the
// form's text character for character, CR LF line ends included.
class KanbanFieldText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A TextArea or TextEdit; its textChanged() is handed to takeEdit().
    Q_PROPERTY(QQuickItem *area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    using QObject::QObject;

    QQuickItem *area() const { return m_area; }
    void setArea(QQuickItem *area);
    const QString &text() const { return m_text; }
    void setText(const QString &text);

    // The area's text changed: an edit of the user's, unless the text is being shown.
    Q_INVOKABLE void takeEdit();

Q_SIGNALS:
    void areaChanged();
    void textChanged();

private:
    QTextDocument *document() const;
    void show();

    QPointer<QQuickItem> m_area;
    QString m_text;
    // The text the area was last given, and what its document made of it (worked out at the first
    // edit: a field opened and left as it is never needs it).
    QString m_shown;
    std::optional<QString> m_shownHeld;
    bool m_showing = false;
};
