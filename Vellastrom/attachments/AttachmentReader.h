#pragma once

#include "attachments/AttachmentContents.h"
#include "attachments/AttachmentValue.h"

#include <QObject>

#include <optional>

// Reads an attachment's bytes off the GUI thread for one view (the sheet or a thumbnail) and keeps
// what they turned out to be. New bytes start over; the same bytes again read nothing.
class AttachmentReader : public QObject
{
    Q_OBJECT

public:
    explicit AttachmentReader(AttachmentContents::Purpose purpose, QObject *parent = nullptr);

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

    const AttachmentContents::Purpose m_purpose;
    AttachmentValue m_attachment;
    // The kind and bytes read last, or being read.
    std::optional<std::pair<AttachmentRules::Kind, QByteArray>> m_source;
    bool m_reading = false;
    AttachmentContents m_contents;
    quint64 m_generation = 0;
};
