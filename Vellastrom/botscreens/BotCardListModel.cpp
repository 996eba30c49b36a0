/*
 * Rebuilds the whole list of cards on each signal it follows and hands it to assignByKey(), keyed
 * by profile id. A new server rewires the server's signals, then followWorkspaces() rewires those
 * of the workspaces and ends in update(), which builds the cards and picks the alert's text. While
 * a dismissal is under way update() still refreshes the cards but leaves the alert alone. A timer
 * refreshes the relative times apart from all this.
 */
#include "botscreens/BotCardListModel.h"

#include "botscreens/BotWorkspaceErrors.h"
#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"
#include "support/DateTexts.h"
#include "support/ModelConnections.h"
#include "support/OptionalText.h"

using namespace Qt::StringLiterals;

BotCardListModel::BotCardListModel(QObject *parent)
    : ValueListModel(parent)
{
    // Only the shown times age: the cards themselves change with their workspaces.
    m_minutes.setInterval(std::chrono::minutes(1));
    // An empty list has no last row: index(rowCount() - 1) would be index(-1), which is invalid,
    // so nothing is emitted then.
    connect(&m_minutes, &QTimer::timeout, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), {UpdatedTextRole});
    });
    m_minutes.start();
}

BotCardListModel::~BotCardListModel()
{
    // Done here rather than left to QObject's destructor, which runs only after this class's own
    // members are gone.
    disconnectAll(m_serverConnections);
    disconnectAll(m_workspaceConnections);
}

void BotCardListModel::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    disconnectAll(m_serverConnections);
    m_server = server;
    if (m_server) {
        // Changed profiles need only new cards. A changed set of workspaces also changes which
        // objects to listen to, so it goes through followWorkspaces(), which calls update()
        // itself.
        m_serverConnections = {
            connect(m_server, &ServerWorkspace::profilesChanged, this, &BotCardListModel::update),
            connect(m_server, &ServerWorkspace::orderedWorkspacesChanged, this, &BotCardListModel::followWorkspaces),
        };
    }
    Q_EMIT serverChanged();
    followWorkspaces();
}

void BotCardListModel::followWorkspaces()
{
    // Wired from scratch each time, so that a workspace still in the list is not connected twice
    // and one that has left it is no longer heard.
    disconnectAll(m_workspaceConnections);
    if (m_server) {
        for (AgentWorkspace *workspace : m_server->orderedWorkspaces()) {
            for (const auto changed : {&AgentWorkspace::botChatChanged, &AgentWorkspace::botChatPreviewErrorChanged,
                     &AgentWorkspace::isCreatingChanged, &AgentWorkspace::runningConversationsChanged,
                     &AgentWorkspace::errorChanged})
                m_workspaceConnections.append(connect(workspace, changed, this, &BotCardListModel::update));
        }
    }
    update();
}

void BotCardListModel::update()
{
    QList<BotCard> cards;
    QList<AgentWorkspace *> ordered;
    // Without a server both lists stay empty, which empties the model and takes down the alert.
    if (m_server) {
        for (const AgentProfile &profile : m_server->profiles())
            cards.append(BotCard::of(profile, m_server->workspace(profile.id)));
        ordered = m_server->orderedWorkspaces();
    }
    assignByKey(std::move(cards), [](const BotCard &card) { return card.profile.id; });
    if (!m_dismissing)
        showError(BotWorkspaceErrors::first(ordered));
}

void BotCardListModel::showError(std::optional<QString> error)
{
    if (error == m_shownError)
        return;
    m_shownError = std::move(error);
    Q_EMIT workspaceErrorChanged();
}

std::optional<QString> BotCardListModel::workspaceError() const
{
    return m_shownError;
}

void BotCardListModel::clearWorkspaceError()
{
    if (!m_server)
        return;
    // The next error, of the same text or not, is a new alert: none shows in between, until the
    // next turn of the event loop.
    m_dismissing = true;
    // The flag has to be set before this call: should clearing the error signal errorChanged,
    // update() would otherwise show the next bot's error at once, with no empty text in between.
    BotWorkspaceErrors::clearFirst(m_server->orderedWorkspaces());
    showError(std::nullopt);
    // If two bots both failed with "Offline", the text goes from "Offline" to none and back to
    // "Offline", two changes in all. Without the gap showError() would compare equal texts and
    // signal nothing. With this model as the context, the queued call is dropped if the model is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_dismissing = false;
            update();
        },
        Qt::QueuedConnection);
}

QVariant BotCardListModel::workspaceErrorValue() const
{
    return optionalTextVariant(m_shownError);
}

void BotCardListModel::setWorkspaceErrorValue(const QVariant &value)
{
    if (!optionalTextFrom(value))
        clearWorkspaceError();
}

QHash<int, QByteArray> BotCardListModel::roleNames() const
{
    return {
        {ProfileIDRole, "profileID"},
        {NameRole, "name"},
        {PreviewTextRole, "previewText"},
        {UpdatedAtRole, "updatedAt"},
        {UpdatedTextRole, "updatedText"},
        {IsWorkingRole, "isWorking"},
        {IsEnabledRole, "isEnabled"},
        {StatusTextRole, "statusText"},
        {ModelTextRole, "modelText"},
        {ProfileRole, "profile"},
    };
}

QVariant BotCardListModel::roleData(const BotCard &card, int role) const
{
    switch (role) {
    case ProfileIDRole:
        return card.profile.id;
    case NameRole:
        return card.profile.name;
    case PreviewTextRole:
        return card.previewText();
    case UpdatedAtRole:
        return card.updatedAt().value_or(QDateTime());
    case UpdatedTextRole: {
        const std::optional<QDateTime> updatedAt = card.updatedAt();
        // Worked out against the clock at each read and not stored in the card, so the minute
        // timer has only to announce this role.
        return updatedAt ? DateTexts::shortRelative(*updatedAt, QDateTime::currentDateTimeUtc()) : QString();
    }
    case IsWorkingRole:
        return card.isWorking;
    case IsEnabledRole:
        return card.isEnabled;
    case StatusTextRole:
        return card.statusText();
    case ModelTextRole:
        return card.modelText();
    case ProfileRole:
        return QVariantMap{{u"profileID"_s, card.profile.id}, {u"name"_s, card.profile.name},
            {u"model"_s, card.profile.model.value_or(QString())}};
    default:
        return {};
    }
}
