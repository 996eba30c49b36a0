/*
 * Works out which saved connection the settings pane shows and lets the user make it current or
 * remove it. The choice is not stored: displayedConnection() derives it on each call from the
 * picked id, the model's current id and the list. Whatever changes one of these must therefore
 * emit displayedConnectionChanged, or bindings keep the old result.
 */
#include "shell/ConnectionSettings.h"

#include "model/AppModel.h"
#include "model/ConnectionListModel.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "support/ModelConnections.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

void ConnectionSettings::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    disconnectAll(m_modelConnections);
    m_model = model;
    if (m_model) {
        const auto changed = [this] { Q_EMIT displayedConnectionChanged(); };
        m_modelConnections = connectToChanges(m_model->connectionList(), this, changed);
        m_modelConnections << connect(
            m_model, &AppModel::selectedConnectionIDChanged, this, &ConnectionSettings::followCurrentConnection)
                           << connect(m_model, &AppModel::isPreviewChanged, this, changed);
    }
    Q_EMIT modelChanged();
    Q_EMIT displayedConnectionChanged();
}

void ConnectionSettings::setSelection(std::optional<QUuid> selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
    Q_EMIT displayedConnectionChanged();
}

void ConnectionSettings::followCurrentConnection()
{
    // The current id replaces whatever was picked in the pane, so a switch made elsewhere is what
    // the pane shows next.
    setSelection(m_model->selectedConnectionID());
    // The current connection is part of what is shown even when the selection stayed.
    Q_EMIT displayedConnectionChanged();
}

std::optional<ServerConnection> ConnectionSettings::displayedConnection() const
{
    if (!m_model || m_model->connections().isEmpty())
        return std::nullopt;
    // With B picked and C current, B is wanted; with nothing picked, C. If neither id is set, the
    // empty optional equals no connection's id and the first connection is returned, as it is when
    // the wanted id is not in the list.
    const std::optional<QUuid> wanted = m_selection ? m_selection : m_model->selectedConnectionID();
    for (const ServerConnection &connection : m_model->connections()) {
        if (connection.id == wanted)
            return connection;
    }
    return m_model->connections().first();
}

QVariant ConnectionSettings::displayedConnectionValue() const
{
    const std::optional<ServerConnection> connection = displayedConnection();
    // A null pointer value reaches QML as null, whereas an invalid QVariant would arrive as
    // undefined.
    if (!connection)
        return QVariant::fromValue(nullptr);
    QString dashboardURL;
    if (!m_model->isPreview()) {
        try {
            dashboardURL = connection->endpoint(QString()).toString();
        } catch (const std::exception &) {
            // An address that gives no dashboard shows no link.
        }
    }
    return QVariantMap{{u"connectionID"_s, uuidText(connection->id)}, {u"name"_s, connection->name},
        {u"serverURL"_s, connection->serverURL}, {u"isCurrent"_s, connection->id == m_model->selectedConnectionID()},
        {u"dashboardURL"_s, dashboardURL}};
}

void ConnectionSettings::useDisplayedConnection()
{
    if (const std::optional<ServerConnection> connection = displayedConnection())
        m_model->selectConnection(connection->id);
}

QCoro::Task<void> ConnectionSettings::remove(QUuid connectionID)
{
    // The pane may be destroyed during the wait below, so the model is held in a local pointer
    // that stays usable afterwards and turns null if the model goes too.
    const QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    // The deletion gets a token of its own, not the pane's, so that closing the pane does not
    // cancel it halfway.
    const Attempt<void> removal = co_await attempt(model->deleteConnection(connectionID, CancellationToken()));
    if (removal.failure) {
        if (model && !isCancellation(removal.failure))
            model->setStorageError(failureMessage(removal.failure));
        co_return;
    }
    // From here on members are touched, which is allowed only while the pane exists. Clearing the
    // pick also keeps the removed id from being looked for again.
    if (!alive.isCancelled())
        setSelection(std::nullopt);
}

void ConnectionSettings::remove(const QString &connectionID)
{
    // Text that is not a UUID removes nothing.
    if (const std::optional<QUuid> id = parseUuidText(connectionID))
        runDetached(remove(*id));
}

QString ConnectionSettings::selectionText() const
{
    return m_selection ? uuidText(*m_selection) : QString();
}

void ConnectionSettings::setSelectionText(const QString &text)
{
    // Text that does not parse has the same effect as empty text: the pick is cleared.
    setSelection(text.isEmpty() ? std::nullopt : parseUuidText(text));
}
