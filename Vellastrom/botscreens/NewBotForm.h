#pragma once

#include "model/AgentProfile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ServerWorkspace;

// The new-bot sheet's state: the profile name, a description, the bot whose settings are copied
// ("" starts fresh) and the creation in flight, its failure or the bot it made. Create sends the
// trimmed, lower-cased name only while it passes the name rule against the server's bots; a failed
// creation re-reads the server's bots (keeping the server's own error) before it shows its
// message, and the form keeps every value. The choices follow the server's bots while it is open.
class NewBotForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QString templateID READ templateID WRITE setTemplateID NOTIFY templateIDChanged)
    // The choices of templateID: {"text": "Start fresh", "value": ""}, then each bot of the server
    // ({"text": its name, "value": its id}) in the server's order.
    Q_PROPERTY(QVariantList templateOptions READ templateOptions NOTIFY templateOptionsChanged)
    // The index of templateID among templateOptions; -1 while no listed bot has that id.
    Q_PROPERTY(int templateIndex READ templateIndex NOTIFY templateIndexChanged)
    Q_PROPERTY(bool isValid READ isValid NOTIFY isValidChanged)
    Q_PROPERTY(bool creating READ isCreating NOTIFY creatingChanged)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
    // {"profileID", "name"} of the bot made; null until then, and again after going back.
    Q_PROPERTY(QVariant created READ createdValue NOTIFY createdChanged)
    Q_MOC_INCLUDE("model/ServerWorkspace.h")

public:
    explicit NewBotForm(QObject *parent = nullptr);
    ~NewBotForm() override;

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &description() const { return m_description; }
    void setDescription(const QString &description);
    const QString &templateID() const { return m_templateID; }
    void setTemplateID(const QString &templateID);
    QVariantList templateOptions() const;
    int templateIndex() const;
    bool isValid() const;
    bool isCreating() const { return m_creating; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<AgentProfile> &created() const { return m_created; }

    QCoro::Task<void> create();
    Q_INVOKABLE void startCreating();
    // Going back from the success step to the form.
    Q_INVOKABLE void clearCreated();

Q_SIGNALS:
    void serverChanged();
    void nameChanged();
    void descriptionChanged();
    void templateIDChanged();
    void templateOptionsChanged();
    void templateIndexChanged();
    void isValidChanged();
    void creatingChanged();
    void errorChanged();
    void createdChanged();

private:
    void updateProfiles();
    void updateValidity();
    void setCreating(bool creating);
    void setError(std::optional<QString> error);
    void setCreated(std::optional<AgentProfile> created);
    QVariant errorValue() const;
    QVariant createdValue() const;

    QPointer<ServerWorkspace> m_server;
    QMetaObject::Connection m_profilesConnection;
    QString m_name;
    QString m_description;
    QString m_templateID = QStringLiteral("default");
    bool m_valid = false;
    bool m_creating = false;
    std::optional<QString> m_error;
    std::optional<AgentProfile> m_created;
};
