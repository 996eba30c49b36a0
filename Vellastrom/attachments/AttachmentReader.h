#pragma once

#include "attachments/AttachmentContents.h"
#include "attachments/AttachmentValue.h"

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <optional>

// Reads an attachment's bytes off the GUI thread for one view (the sheet or a thumbnail) and keeps
// what they turned out to be. New bytes start over; the same bytes again read nothing. A PDF that
// does not open (and, for a thumbnail, draw its first page) within its time budget counts as not
// readable: what the PDF library still does with it is dropped when it ends.
class AttachmentReader : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pdfTimeBudget{5000};

    explicit AttachmentReader(AttachmentContents::Purpose purpose, QObject *parent = nullptr,
        std::chrono::milliseconds pdfBudget = pdfTimeBudget);

    void setAttachment(const AttachmentValue &attachment);
    const AttachmentValue &attachment() const { return m_attachment; }

    // Whether the bytes read as their kind: none while they are read, and without bytes.
    AttachmentRules::Readable readable() const;
    const AttachmentContents &contents() const { return m_contents; }

Q_SIGNALS:
    // The attachment or what its bytes turned out to be changed.
    void changed();

private:
    void start();
    void settle(AttachmentContents contents);

    const AttachmentContents::Purpose m_purpose;
    const std::chrono::milliseconds m_pdfBudget;
    QElapsedTimer m_readingSince;
    AttachmentValue m_attachment;
    // The kind and bytes read last, or being read.
    std::optional<std::pair<AttachmentRules::Kind, QByteArray>> m_source;
    bool m_reading = false;
    AttachmentContents m_contents;
    quint64 m_generation = 0;
};
