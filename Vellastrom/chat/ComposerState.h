#pragma once

#include "chat/ComposerButton.h"

#include <QList>
#include <QString>

// What the composer decides from the open chat and its own presentation state: whether the draft
// may go, whether it takes attachments, its placeholder and its action buttons.
struct ComposerState
{
    QString text;
    int attachmentCount = 0;
    // A response of the bot runs.
    bool isSending = false;
    bool isSteering = false;
    bool canSteer = false;
    bool isCommand = false;
    bool canRunCommand = false;
    // The chat cannot take input yet.
    bool isLoading = false;
    bool isChangingModel = false;
    bool isImporting = false;

    // Decided in this order: nothing to send; loading or changing the model; importing; steering;
    // a command may run or not; without a response, yes; during one, only text that may steer.
    bool canSend() const;
    bool acceptsAttachments() const;
    // "Steer <bot>…" during a response, else "Message <bot>…", the name isolated.
    QString placeholder(const QString &profileName) const;
    // Stop and then Run or Steer during a response; otherwise Run command or Send.
    QList<ComposerButton> buttons() const;

    // The largest number of files one message carries.
    static constexpr int maximumAttachments = 10;
    // Whether dropping `count` importable items on a draft with `existing` attachments stays
    // within that number.
    static bool dropFits(int count, int existing);
    // The editor's height: its text's height plus the insets, from two to eight lines.
    static qreal editorHeight(qreal textHeight, qreal lineHeight);
};
