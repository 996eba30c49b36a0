#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class ServerWorkspace;

// What the rename and delete dialogs of the chat lists do: each change goes to the workspace of
// the bot that owns the chat, which keeps any failure in its error; a bot that is gone changes
// nothing.
class ChatEdits : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)

public:
    using QObject::QObject;

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);

    // Whether a title can be saved: something besides white space.
    Q_INVOKABLE static bool canSave(const QString &title);
    // Renames the chat to the title without its surrounding white space, even when unchanged.
    Q_INVOKABLE void rename(const QString &profileID, const QString &sessionID, const QString &title);
    Q_INVOKABLE void remove(const QString &profileID, const QString &sessionID);

Q_SIGNALS:
    void serverChanged();

private:
    QPointer<ServerWorkspace> m_server;
};
