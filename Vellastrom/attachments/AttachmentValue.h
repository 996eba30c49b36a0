#pragma once

#include "model/MessageAttachment.h"

#include <QByteArray>
#include <QQmlEngine>

#include <optional>

// One attachment as QML hands it from a presenter to the preview sheet and the thumbnail
// ("attachmentValue"): the attachment and the bytes the presenter has for it (its own, or those
// fetched for it). QML reads what the views show; the bytes stay in C++, never copied into script.
struct AttachmentValue
{
    Q_GADGET
    QML_VALUE_TYPE(attachmentValue)
    Q_PROPERTY(QString id READ id)
    // The name as the user is to see it: bidirectional controls shown as visible marks.
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString mimeType READ mimeType)
    Q_PROPERTY(bool hasBytes READ hasBytes)
    Q_PROPERTY(bool isEmpty READ isEmpty)

public:
    MessageAttachment attachment;
    std::optional<QByteArray> bytes;

    QString id() const { return attachment.id; }
    QString name() const;
    QString mimeType() const { return attachment.mimeType; }
    bool hasBytes() const { return bytes.has_value(); }
    // No attachment at all: the value a presenter holds while nothing is chosen.
    bool isEmpty() const { return attachment.id.isEmpty(); }

    friend bool operator==(const AttachmentValue &, const AttachmentValue &) = default;
};
