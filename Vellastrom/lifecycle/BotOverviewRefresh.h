#pragma once

#include "async/KeyedTask.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

class AppModel;
class Clock;
class ServerWorkspace;

// Keeps a server's bots and their bot chat previews fresh while the Bots tab is what the user
// looks at: its window is active, the tab is shown and no bot chat is open. Each time that begins
// to hold, a pass runs at once that reports a failed bot list in the server's error; then a quiet
// pass runs 5 s after each pass ends, which neither clears nor replaces that error when it fails.
// A pass reads the bots, then every bot's preview at once.
class BotOverviewRefresh : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(bool sceneActive READ isSceneActive WRITE setSceneActive NOTIFY sceneActiveChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_MOC_INCLUDE("model/AppModel.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")

public:
    static constexpr std::chrono::seconds interval{5};

    explicit BotOverviewRefresh(QObject *parent = nullptr);
    ~BotOverviewRefresh() override;

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    bool isSceneActive() const { return m_sceneActive; }
    void setSceneActive(bool active);
    // The real clock unless a test gives its own.
    void setClock(std::shared_ptr<Clock> clock);

    // The window is active, the Bots tab is shown and the server shows no bot chat.
    bool isActive() const;

Q_SIGNALS:
    void modelChanged();
    void serverChanged();
    void sceneActiveChanged();
    void isActiveChanged();

private:
    void update();
    QCoro::Task<void> run(QString key, CancellationToken token);

    QPointer<AppModel> m_model;
    QPointer<ServerWorkspace> m_server;
    bool m_sceneActive = false;
    bool m_wasActive = false;
    std::shared_ptr<Clock> m_clock;
    QMetaObject::Connection m_tabConnection;
    QMetaObject::Connection m_pathConnection;
    KeyedTask<QString> m_loop;
};
