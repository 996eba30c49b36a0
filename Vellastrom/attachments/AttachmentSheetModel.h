#pragma once

#include "attachments/AttachmentValue.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The attachment whose preview sheet a presenter shows, with the bytes it has for it: the
// attachment's own, else those its store fetched; and the failure of the store's last load. Opening
// the sheet, and "Try again" in it, ask the store to load the bytes, retrying a failure. As it is,
// it serves attachments that carry their bytes (the composer's); a presenter whose store fetches
// bytes derives from it.
class AttachmentSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(AttachmentValue attachment READ attachment NOTIFY attachmentChanged)
    // The failure text of the last load, or undefined.
    Q_PROPERTY(QVariant error READ errorValue NOTIFY attachmentChanged)
    // Whether the sheet offers "Try again".
    Q_PROPERTY(bool canRetry READ canRetry CONSTANT)

public:
    explicit AttachmentSheetModel(QObject *parent = nullptr);

    bool isOpen() const { return m_selected.has_value(); }
    AttachmentValue attachment() const;
    std::optional<QString> error() const;
    virtual bool canRetry() const { return false; }

    Q_INVOKABLE void open(const AttachmentValue &attachment);
    Q_INVOKABLE void close();
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void isOpenChanged();
    void attachmentChanged();

protected:
    // The store's bytes and failure for an attachment id, and its load.
    virtual std::optional<QByteArray> fetchedBytes(const QString &attachmentID) const;
    virtual std::optional<QString> failure(const QString &attachmentID) const;
    virtual void load(const MessageAttachment &attachment, bool retry);
    // The store's bytes or failures changed.
    void storeChanged();

private:
    QVariant errorValue() const;

    std::optional<AttachmentValue> m_selected;
    // What the sheet was last told, to notify only changes.
    AttachmentValue m_shown;
    QVariant m_lastError;
};
