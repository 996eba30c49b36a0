#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A long text as a list of pieces (see TextChunks) for a list view that lays out only the
// pieces in sight, so that megabytes of text open at once and scroll smoothly.
class TextPieceList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The preview of a text provides its pieces.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { PieceRole = Qt::UserRole + 1 };

    explicit TextPieceList(QObject *parent = nullptr);

    void setPieces(QStringList pieces);
    int count() const { return int(m_pieces.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QStringList m_pieces;
};
