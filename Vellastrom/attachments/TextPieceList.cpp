/*
 * Serves the pieces of a text as rows and swaps them all in one model reset. The stored pieces
 * keep their closing line break, which is cut only when a row is read.
 */
#include "attachments/TextPieceList.h"

using namespace Qt::StringLiterals;

TextPieceList::TextPieceList(QObject *parent)
    : QAbstractListModel(parent)
{ }

void TextPieceList::setPieces(QStringList pieces)
{
    if (pieces == m_pieces)
        return;
    // Must be compared before the move below replaces the old list.
    const bool countChanges = pieces.size() != m_pieces.size();
    beginResetModel();
    m_pieces = std::move(pieces);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

int TextPieceList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant TextPieceList::data(const QModelIndex &index, int role) const
{
    if (role != PieceRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // The line break that ends a piece is the break between this piece and the next.
    const QString &piece = m_pieces.at(index.row());
    // Only one break is cut, so a piece that ends in two still shows its blank line.
    return piece.endsWith(u'\n') ? piece.chopped(1) : piece;
}

QHash<int, QByteArray> TextPieceList::roleNames() const
{
    return {{PieceRole, "piece"_ba}};
}
