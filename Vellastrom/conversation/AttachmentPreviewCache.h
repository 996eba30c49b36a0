#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The downloaded bytes of message attachments, by attachment id, within a byte budget: adding an
// entry drops the oldest ones until the total fits again (the newest always stays). A dropped
// attachment is simply downloaded again when it is shown again.
class AttachmentPreviewCache
{
public:
    // Six attachments of the largest size a message may carry.
    static constexpr qsizetype defaultBudget = 64 * 1024 * 1024;

    explicit AttachmentPreviewCache(qsizetype budget = defaultBudget);

    const QHash<QString, QByteArray> &entries() const { return m_entries; }
    bool contains(const QString &id) const { return m_entries.contains(id); }
    qsizetype byteCount() const { return m_byteCount; }

    void insert(const QString &id, QByteArray data);
    // Replaces every entry, keeping the budget.
    void assign(const QHash<QString, QByteArray> &entries);

private:
    void trim();

    qsizetype m_budget;
    QHash<QString, QByteArray> m_entries;
    // Oldest first.
    QList<QString> m_order;
    qsizetype m_byteCount = 0;
};
