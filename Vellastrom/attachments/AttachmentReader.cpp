/*
 * Runs one read at a time as the current one and lets older ones finish unheard. A new attachment
 * starts a worker, and its result or the PDF timer, whichever comes first, settles the outcome. A
 * generation number links each callback to the read it belongs to. The members are changed by the
 * object's own thread alone; the worker gets its input as arguments and returns a value.
 */
#include "attachments/AttachmentReader.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

AttachmentReader::AttachmentReader(
    AttachmentContents::Purpose purpose, QObject *parent, std::chrono::milliseconds pdfBudget)
    : QObject(parent)
    , m_purpose(purpose)
    , m_pdfBudget(pdfBudget)
{ }

void AttachmentReader::setAttachment(const AttachmentValue &attachment)
{
    const bool sameAttachment = attachment.attachment.id == m_attachment.attachment.id
        && attachment.attachment.mimeType == m_attachment.attachment.mimeType
        && attachment.attachment.name == m_attachment.attachment.name;
    // Copies that share one buffer are recognized by its address, which spares comparing large
    // contents byte by byte.
    const bool sameBytes = attachment.bytes.has_value() == m_attachment.bytes.has_value()
        && (!attachment.bytes || attachment.bytes->constData() == m_attachment.bytes->constData()
            || *attachment.bytes == *m_attachment.bytes);
    if (sameAttachment && sameBytes)
        return;
    m_attachment = attachment;
    start();
    Q_EMIT changed();
}

AttachmentRules::Readable AttachmentReader::readable() const
{
    if (!m_attachment.bytes || m_reading)
        return std::nullopt;
    return m_contents.readable;
}

void AttachmentReader::start()
{
    const AttachmentRules::Kind kind = AttachmentRules::kindOf(m_attachment.attachment.mimeType);
    std::optional<std::pair<AttachmentRules::Kind, QByteArray>> source;
    if (m_attachment.bytes)
        source.emplace(kind, *m_attachment.bytes);
    // A new name or id with the same kind and bytes ends here: the contents stay valid, and
    // setAttachment still announces the change.
    if (source == m_source)
        return;
    m_source = source;
    const quint64 generation = ++m_generation;
    m_contents = {};
    // Without bytes, or for a kind that is not read, there is nothing to wait for, and the emptied
    // contents stand as the outcome.
    m_reading = source && kind != AttachmentRules::Kind::other;
    if (!m_reading)
        return;
    const bool timed = kind == AttachmentRules::Kind::pdf;
    m_readingSince.start();
    auto *watcher = new QFutureWatcher<AttachmentContents>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, timed] {
        watcher->deleteLater();
        // A newer read has started or the time ran out, so this result is dropped; only the
        // watcher is cleaned up.
        if (generation != m_generation)
            return;
        // Checked here too: when the GUI thread was held, the result may come before the timer.
        const bool late = timed && m_readingSince.hasExpired(m_pdfBudget.count());
        settle(late ? AttachmentContents() : watcher->result());
    });
    // The future is set after the connection, so that a read that ends at once still reaches the
    // handler.
    watcher->setFuture(QtConcurrent::run(&AttachmentContents::read, kind, source->second, m_purpose));
    if (timed) {
        QTimer::singleShot(m_pdfBudget, this, [this, generation] {
            if (generation == m_generation && m_reading)
                settle({});
        });
    }
}

void AttachmentReader::settle(AttachmentContents contents)
{
    // Retires the callbacks of the read that just ended. If read 1 runs out of time, the
    // generation becomes 2, and the worker's late result, still carrying 1, is ignored.
    ++m_generation;
    m_contents = std::move(contents);
    m_reading = false;
    Q_EMIT changed();
}
