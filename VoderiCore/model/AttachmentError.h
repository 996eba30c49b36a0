#pragma once

#include "errors/Error.h"

// Every failure of the attachment family: making, counting, reading, uploading and previewing
// attachments. message() is the fixed English text shown to the user unchanged.
class AttachmentError : public Error
{
public:
    enum class Kind {
        size,
        count,
        unreadableImage,
        unreadableFile,
        invalidUpload,
        unavailablePreview,
    };

    explicit AttachmentError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    const QString &errorDescription() const noexcept { return message(); }

    friend bool operator==(const AttachmentError &a, const AttachmentError &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

size_t qHash(const AttachmentError &error, size_t seed = 0);
