#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

class Conversation;

// Keeps a shown chat observed (its activity followed and its history fresh) while its window is
// active. The observation restarts whenever its key changes: the window's activity, the
// connection, the bot, the session or the revision, which "Refresh" and "Retry" raise. This
// screen's share of it ends when the window goes inactive and when this object goes; another
// screen of the same chat keeps the chat observed (a tab's new screen is built before the old one
// goes). It starts once its creation is complete, so that a screen whose chat, bot and window are
// set one after the other starts one observation, not one per property.
class ChatObservation : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_PROPERTY(Conversation *conversation READ conversation WRITE setConversation NOTIFY keyChanged)
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY keyChanged)
    Q_PROPERTY(QString profileID READ profileID WRITE setProfileID NOTIFY keyChanged)
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY keyChanged)

public:
    struct Key
    {
        bool isActive = false;
        QUuid connectionID;
        QString profileID;
        QString sessionID;
        int revision = 0;

        friend bool operator==(const Key &, const Key &) = default;
    };

    using QObject::QObject;
    ~ChatObservation() override;

    Conversation *conversation() const;
    void setConversation(Conversation *conversation);
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    const QString &profileID() const { return m_profileID; }
    void setProfileID(const QString &profileID);
    int revision() const { return m_revision; }
    void setRevision(int revision);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void keyChanged();

private:
    Key key() const;
    void restartIfChanged();

    QPointer<Conversation> m_conversation;
    bool m_isActive = false;
    QString m_profileID;
    int m_revision = 0;
    std::optional<Key> m_running;
    bool m_isComplete = false;
};
