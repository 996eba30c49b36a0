/*
 * Gives a list view the shape of each page and resets the whole model when the document changes.
 * The signals follow the reset, so their receivers already find the new document.
 */
#include "attachments/PdfPages.h"

using namespace Qt::StringLiterals;

PdfPages::PdfPages(QObject *parent)
    : QAbstractListModel(parent)
{ }

void PdfPages::setFile(std::shared_ptr<PdfFile> file)
{
    if (file == m_file)
        return;
    beginResetModel();
    m_file = std::move(file);
    endResetModel();
    Q_EMIT fileChanged();
    Q_EMIT countChanged();
}

int PdfPages::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant PdfPages::data(const QModelIndex &index, int role) const
{
    if (!m_file || role != AspectRatioRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const QSizeF size = m_file->pageSize(index.row());
    // A page without a usable size counts as square; 595 by 842 points give about 1.42.
    return size.width() > 0 && size.height() > 0 ? size.height() / size.width() : 1.0;
}

QHash<int, QByteArray> PdfPages::roleNames() const
{
    return {{AspectRatioRole, "aspectRatio"_ba}};
}
