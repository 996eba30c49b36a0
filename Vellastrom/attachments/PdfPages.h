#pragma once

#include "attachments/PdfFile.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The pages of an open PDF for a list of page views: one row per page, with the page's
// height-to-width ratio, so that the list lays out every page before any is drawn.
class PdfPages : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The preview of a PDF provides its pages.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { AspectRatioRole = Qt::UserRole + 1 };

    explicit PdfPages(QObject *parent = nullptr);

    void setFile(std::shared_ptr<PdfFile> file);
    const std::shared_ptr<PdfFile> &file() const { return m_file; }
    int count() const { return m_file ? int(m_file->pageCount()) : 0; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    // Another document: pages drawn from the earlier one are stale.
    void fileChanged();

private:
    std::shared_ptr<PdfFile> m_file;
};
