#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Conversation;

// The model picker's change of model: asks the conversation for the change and tells the sheet
// whether to close, which it does only for a change applied without a notice (a deferred change
// or a server warning keeps the sheet open to show it).
class ModelChoice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_PROPERTY(Conversation *conversation READ conversation WRITE setConversation NOTIFY conversationChanged)

public:
    using QObject::QObject;

    Conversation *conversation() const;
    void setConversation(Conversation *conversation);

    // Starts the change and returns at once; finished() follows unless the conversation goes.
    Q_INVOKABLE void choose(const QString &provider, const QString &model, bool confirmed);

Q_SIGNALS:
    void conversationChanged();
    void finished(bool closesSheet);

private:
    QPointer<Conversation> m_conversation;
};
