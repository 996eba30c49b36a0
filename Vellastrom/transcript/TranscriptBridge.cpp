/*
 * Passes the page's calls straight on to the two handlers, which are invoked unchecked and so must
 * not be empty, and holds the appearance the page reads.
 */
#include "transcript/TranscriptBridge.h"

TranscriptBridge::TranscriptBridge(MessageHandler onMessage, UpdateHandler onUpdateFinished, QObject *parent)
    : QObject(parent)
    , m_onMessage(std::move(onMessage))
    , m_onUpdateFinished(std::move(onUpdateFinished))
{ }

void TranscriptBridge::setAppearance(QVariantMap appearance)
{
    // An equal map is dropped, so the page is not notified without a change.
    if (m_appearance == appearance)
        return;
    m_appearance = std::move(appearance);
    Q_EMIT appearanceChanged();
}

void TranscriptBridge::post(const QJsonValue &message)
{
    m_onMessage(message);
}

void TranscriptBridge::finishUpdate(int sequence, bool applied)
{
    m_onUpdateFinished(sequence, applied);
}
