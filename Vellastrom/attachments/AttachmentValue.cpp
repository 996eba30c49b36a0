/*
 * Computes the visible name on each read, leaving the stored one unchanged.
 */
#include "attachments/AttachmentValue.h"

#include "text/FileNameText.h"

QString AttachmentValue::name() const
{
    return visibleFileName(attachment.name);
}
