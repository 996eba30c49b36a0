/*
 * Answers the queries of a TranscriptSource from plain public fields that a test writes directly.
 * Writing a field tells nobody; the test calls publish() once its changes are complete, and
 * listeners then read the new state through the getters. Preview requests load nothing and are
 * only noted down.
 */
#pragma once

#include "transcript/TranscriptSource.h"

#include <QStringList>

// A chat whose transcript a test sets directly.
class FakeTranscriptSource : public TranscriptSource
{
    Q_OBJECT

public:
    using TranscriptSource::TranscriptSource;

    QUuid connectionID() const override { return connection; }
    QString sessionID() const override { return session; }
    ChunkedList<ChatRow> rows() const override { return chatRows; }
    std::optional<QString> activeTurnID() const override { return activeTurn; }
    bool isBusy() const override { return busy; }
    int sentMessageCount() const override { return sent; }
    bool isLoadingEarlierMessages() const override { return loadingEarlier; }
    QHash<QString, QByteArray> attachmentPreviews() const override { return previews; }
    QHash<QString, QString> attachmentErrors() const override { return errors; }
    void loadAttachmentPreview(const MessageAttachment &attachment, bool retry) override
    {
        // A first request for "p1" is noted as "p1", a repeated one as "p1 retry", so a test can
        // check both kind and order. The previews and errors stay as the test set them.
        previewLoads.append(retry ? attachment.id + QStringLiteral(" retry") : attachment.id);
    }

    // Publishes whatever the test changed.
    void publish() { Q_EMIT transcriptChanged(); }

    QUuid connection = QUuid::fromString(QStringLiteral("8d2b1c3e-8b1a-4c55-9a43-0c1f2e3d4a5b"));
    QString session = QStringLiteral("s1");
    ChunkedList<ChatRow> chatRows;
    std::optional<QString> activeTurn;
    bool busy = false;
    int sent = 0;
    bool loadingEarlier = false;
    QHash<QString, QByteArray> previews;
    QHash<QString, QString> errors;
    QStringList previewLoads;
};
