#pragma once

#include "async/KeyedTask.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AppModel;
class Clock;
class ServerWorkspace;

// Keeps the companions fresh while a real server's workspace window is in use. Each run refreshes
// the push state once, then runs the application model's companion pass (capabilities and push
// registrations, then the desktop-activity heartbeat) at once and again 10 s after each pass
// ends. The loop starts over when the server, the scene's activity or the push device token
// changes; it does nothing while it is disabled (preview mode) or the scene is not active.
class CompanionLifecycle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool sceneActive READ isSceneActive WRITE setSceneActive NOTIFY sceneActiveChanged)
    // The push service's device token; empty while there is none.
    Q_PROPERTY(QString pushDeviceToken READ pushDeviceToken WRITE setPushDeviceToken NOTIFY pushDeviceTokenChanged)
    Q_MOC_INCLUDE("model/AppModel.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")

public:
    static constexpr std::chrono::seconds interval{10};

    explicit CompanionLifecycle(QObject *parent = nullptr);
    ~CompanionLifecycle() override;

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSceneActive() const { return m_sceneActive; }
    void setSceneActive(bool active);
    const QString &pushDeviceToken() const { return m_pushDeviceToken; }
    void setPushDeviceToken(const QString &token);
    // The real clock unless a test gives its own.
    void setClock(std::shared_ptr<Clock> clock);
    // The push step: reloads the push state (authorisation, the extension's last outcome, the
    // registration for pushes) before a run's first pass. None until push notifications are
    // set up; it must not fail.
    using PushRefresh = std::function<QCoro::Task<void>()>;
    void setPushRefresh(PushRefresh refresh);

    // The loop's key: the server's connection id, whether the scene is active and the push
    // device token; none without a server.
    std::optional<QString> key() const;

Q_SIGNALS:
    void modelChanged();
    void serverChanged();
    void enabledChanged();
    void sceneActiveChanged();
    void pushDeviceTokenChanged();

private:
    void updateKey();
    QCoro::Task<void> run(QString key, CancellationToken token);

    QPointer<AppModel> m_model;
    QPointer<ServerWorkspace> m_server;
    bool m_enabled = false;
    bool m_sceneActive = false;
    QString m_pushDeviceToken;
    PushRefresh m_pushRefresh;
    std::shared_ptr<Clock> m_clock;
    KeyedTask<QString> m_loop;
};
