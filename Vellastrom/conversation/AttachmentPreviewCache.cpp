/*
 * Keeps the bytes by id, the ids in insertion order and a running byte total in step, so that
 * trimming can drop from the front without adding up sizes.
 */
#include "conversation/AttachmentPreviewCache.h"

AttachmentPreviewCache::AttachmentPreviewCache(qsizetype budget)
    : m_budget(budget)
{ }

void AttachmentPreviewCache::insert(const QString &id, QByteArray data)
{
    // A repeated id first gives back its old size and place, so it counts once and becomes the
    // newest.
    if (const auto existing = m_entries.constFind(id); existing != m_entries.cend()) {
        m_byteCount -= existing->size();
        m_order.removeOne(id);
    }
    m_byteCount += data.size();
    m_entries.insert(id, std::move(data));
    m_order.append(id);
    trim();
}

void AttachmentPreviewCache::assign(const QHash<QString, QByteArray> &entries)
{
    m_entries.clear();
    m_order.clear();
    m_byteCount = 0;
    // QHash iterates in no set order, so over the budget it is arbitrary which entries remain.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        insert(it.key(), it.value());
}

void AttachmentPreviewCache::trim()
{
    while (m_byteCount > m_budget && m_order.size() > 1) {
        const QString oldest = m_order.takeFirst();
        m_byteCount -= m_entries.take(oldest).size();
    }
}
