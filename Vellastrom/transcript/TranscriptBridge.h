#pragma once

#include <QJsonValue>
#include <QObject>
#include <QVariantMap>

#include <functional>

// The object the transcript page reaches over the web channel, under the name "transcript".
// Everything public here is the page's to use: the two signals it listens to, the appearance it
// reads and the two calls it makes; the page's calls go straight to the handlers given here.
class TranscriptBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap appearance READ appearance NOTIFY appearanceChanged)

public:
    using MessageHandler = std::function<void(const QJsonValue &message)>;
    using UpdateHandler = std::function<void(int sequence, bool applied)>;

    TranscriptBridge(MessageHandler onMessage, UpdateHandler onUpdateFinished, QObject *parent = nullptr);

    // Colours as CSS texts, the dark flag and the font the page draws with.
    const QVariantMap &appearance() const { return m_appearance; }
    void setAppearance(QVariantMap appearance);

public Q_SLOTS:
    // A message of the page: an object with a "kind".
    void post(const QJsonValue &message);
    // The page's answer to update(): whether it applied the patch.
    void finishUpdate(int sequence, bool applied);

Q_SIGNALS:
    // Asks the page to apply one patch (JSON text) and answer with finishUpdate(sequence, …).
    void update(int sequence, const QString &patch);
    // Asks the page to bring the newest rows into view.
    void latest();
    void appearanceChanged();

private:
    MessageHandler m_onMessage;
    UpdateHandler m_onUpdateFinished;
    QVariantMap m_appearance;
};
