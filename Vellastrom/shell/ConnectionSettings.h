#pragma once

#include "async/LifetimeGuard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUuid>

#include <optional>

class AppModel;
struct ServerConnection;

// The Servers settings pane: which saved connection it shows (the one picked in it, else the
// current one, else the first), making it current, and removing a connection. The pane follows
// every change of the current connection, wherever it is made.
class ConnectionSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("model/AppModel.h")
    Q_PROPERTY(AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    // The connection picked in the pane (upper-case UUID text); empty to follow the current one.
    Q_PROPERTY(QString selection READ selectionText WRITE setSelectionText NOTIFY selectionChanged)
    // The connection shown: connectionID, name, serverURL, isCurrent, dashboardURL (empty when
    // the address gives no dashboard link or in preview mode); null without saved connections.
    Q_PROPERTY(QVariant displayedConnection READ displayedConnectionValue NOTIFY displayedConnectionChanged)

public:
    using QObject::QObject;

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    const std::optional<QUuid> &selection() const { return m_selection; }
    void setSelection(std::optional<QUuid> selection);
    std::optional<ServerConnection> displayedConnection() const;

    // Makes the shown connection the current one.
    Q_INVOKABLE void useDisplayedConnection();
    // Removes the connection (after the user confirmed). The removal runs to its end even when
    // the pane goes; a failure is told through the model's storageError, and on success the pane
    // follows the current connection again.
    QCoro::Task<void> remove(QUuid connectionID);
    Q_INVOKABLE void remove(const QString &connectionID);

Q_SIGNALS:
    void modelChanged();
    void selectionChanged();
    void displayedConnectionChanged();

private:
    QString selectionText() const;
    void setSelectionText(const QString &text);
    QVariant displayedConnectionValue() const;
    void followCurrentConnection();

    QPointer<AppModel> m_model;
    std::optional<QUuid> m_selection;
    QList<QMetaObject::Connection> m_modelConnections;
    LifetimeGuard m_lifetime;
};
