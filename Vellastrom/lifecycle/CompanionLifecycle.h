#pragma once

#include "async/KeyedTask.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppModel;
class Clock;
class ServerWorkspace;

// Keeps the companions fresh while a real server's workspace window is in use: every 10 s it
// refreshes the companions' capabilities and push registrations through the application model
// (which then restarts the desktop-activity heartbeat). The loop starts over when the server or
// the scene's activity changes and stops when it is disabled or the scene is not active.
class CompanionLifecycle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool sceneActive READ isSceneActive WRITE setSceneActive NOTIFY sceneActiveChanged)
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
    // The real clock unless a test gives its own.
    void setClock(std::shared_ptr<Clock> clock);

    // The loop's key: the server's connection id, whether the scene is active and the push
    // device token (none yet); none without a server.
    std::optional<QString> key() const;

Q_SIGNALS:
    void modelChanged();
    void serverChanged();
    void enabledChanged();
    void sceneActiveChanged();

private:
    void updateKey();
    QCoro::Task<void> run(QString key, CancellationToken token);

    QPointer<AppModel> m_model;
    QPointer<ServerWorkspace> m_server;
    bool m_enabled = false;
    bool m_sceneActive = false;
    std::shared_ptr<Clock> m_clock;
    KeyedTask<QString> m_loop;
};
