/*
 * Fetches one kind of a bot's capabilities from the server, keeps the full list and shows the part
 * that matches the search. Both load() and toggle() deliver their result through setItems(), which
 * filters the rows anew through updateRows(). The loading and saving flags keep a load and a
 * switch from overlapping. Changing the server, profile or kind fetches nothing by itself, so a
 * caller sets them first and then starts a load.
 */
#include "botscreens/BotAccessList.h"

#include "botscreens/BotAccessKinds.h"
#include "model/ServerWorkspace.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "support/OptionalText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

BotAccessList::BotAccessList(QObject *parent)
    : ValueListModel(parent)
{ }

BotAccessList::~BotAccessList()
{
    // Stops a load that still waits for its reply. Switches carry no token, so one already sent
    // runs on and merely finds the list gone.
    m_lifetime.cancel();
}

void BotAccessList::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    m_server = server;
    Q_EMIT serverChanged();
}

void BotAccessList::setProfileID(const QString &profileID)
{
    if (profileID == m_profileID)
        return;
    m_profileID = profileID;
    Q_EMIT profileIDChanged();
}

void BotAccessList::setKind(BotCapabilityKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
}

QString BotAccessList::kindText() const
{
    return rawValue(m_kind);
}

void BotAccessList::setKindText(const QString &text)
{
    // Text that names no kind leaves the current one in place.
    if (const std::optional<BotCapabilityKind> kind = fromRawValue<BotCapabilityKind>(text))
        setKind(*kind);
}

void BotAccessList::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
    updateRows();
}

bool BotAccessList::matches(const BotCapability &item, const QString &search)
{
    return search.isEmpty() || item.name.contains(search, Qt::CaseInsensitive)
        || item.detail.contains(search, Qt::CaseInsensitive);
}

void BotAccessList::setItems(QList<BotCapability> items)
{
    // Compared before the move below replaces the old list. A switched item keeps the size, so it
    // emits no itemsChanged.
    const bool countChanged = items.size() != m_items.size();
    m_items = std::move(items);
    updateRows();
    if (countChanged)
        Q_EMIT itemsChanged();
}

void BotAccessList::updateRows()
{
    QList<BotCapability> rows;
    std::copy_if(m_items.begin(), m_items.end(), std::back_inserter(rows),
        [&](const BotCapability &item) { return matches(item, m_search); });
    assignByKey(std::move(rows), [](const BotCapability &item) { return item.id; });
}

QCoro::Task<void> BotAccessList::load()
{
    if (m_saving || !m_server)
        co_return;
    setLoading(true);
    setError(std::nullopt);
    if (m_server->isPreview()) {
        BotCapability sample;
        sample.id = u"preview"_s;
        sample.name = u"Preview "_s + BotAccessKinds::title(m_kind);
        sample.enabled = true;
        setItems({sample});
        setLoading(false);
        co_return;
    }
    const QPointer<BotAccessList> self(this);
    // The token, like the pointer above, is taken before the wait: the list may be destroyed
    // meanwhile, and no member may be touched until both are checked.
    const CancellationToken alive = m_lifetime.token();
    const auto client = m_server->client();
    Attempt<QList<BotCapability>> read = co_await attempt(client->botCapabilities(m_kind, m_profileID, alive));
    if (!self || alive.isCancelled())
        co_return;
    // A failed read keeps the old rows; a cancelled one sets no error text either.
    if (!read.failure)
        setItems(std::move(*read.value));
    else if (!isCancellation(read.failure))
        setError(failureMessage(read.failure));
    setLoading(false);
}

void BotAccessList::startLoading()
{
    runDetached(load());
}

QCoro::Task<void> BotAccessList::toggle(QString itemID, bool enabled)
{
    // The iterator holds only until m_items is replaced, so it serves the checks before the first
    // wait; the code after it looks for the id again.
    const auto item = std::find_if(
        m_items.cbegin(), m_items.cend(), [&](const BotCapability &entry) { return entry.id == itemID; });
    // The end test must stay ahead of the plugin test, which dereferences the item.
    if (m_saving || m_loading || !m_server || item == m_items.cend() || item->managedByPlugin)
        co_return;
    setSaving(true);
    setError(std::nullopt);
    // Cleared first so that a second success in a row emits savedChanged again, as setSaved()
    // ignores an equal value.
    setSaved(false);
    const QPointer<BotAccessList> self(this);
    // Copied because the properties can change during the wait, while the second reading must ask
    // about the same bot and kind as the write.
    const BotCapabilityKind kind = m_kind;
    const QString profileID = m_profileID;
    const auto client = m_server->client();
    // In preview no request is made, and the untouched result holds no failure, so the switch
    // takes the success path.
    Attempt<void> write;
    if (!m_server->isPreview())
        write = co_await attempt(client->setBotCapability(kind, itemID, enabled, profileID));
    if (!self)
        co_return;
    if (!write.failure) {
        // The item may have gone from the list meanwhile: then no row changes.
        QList<BotCapability> items = m_items;
        for (BotCapability &entry : items) {
            if (entry.id == itemID)
                entry.enabled = enabled;
        }
        setItems(std::move(items));
        setSaved(true);
        setSaving(false);
        co_return;
    }
    // Show what the server holds now; a failed reading keeps the rows.
    Attempt<QList<BotCapability>> reread = co_await attempt(client->botCapabilities(kind, profileID));
    if (!self)
        co_return;
    if (!reread.failure)
        setItems(std::move(*reread.value));
    // The write's failure is shown even when the second reading worked. Saving ends last, so
    // neither a load nor another switch can start during that reading.
    setError(failureMessage(write.failure));
    setSaving(false);
}

void BotAccessList::startToggling(const QString &itemID, bool enabled)
{
    runDetached(toggle(itemID, enabled));
}

void BotAccessList::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void BotAccessList::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

void BotAccessList::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void BotAccessList::setSaved(bool saved)
{
    if (saved == m_saved)
        return;
    m_saved = saved;
    Q_EMIT savedChanged();
}

QVariant BotAccessList::errorValue() const
{
    return optionalTextVariant(m_error);
}

QHash<int, QByteArray> BotAccessList::roleNames() const
{
    return {
        {ItemIDRole, "itemID"},
        {NameRole, "name"},
        {DetailRole, "detail"},
        {EnabledRole, "isEnabled"},
        {ManagedByPluginRole, "managedByPlugin"},
    };
}

QVariant BotAccessList::roleData(const BotCapability &item, int role) const
{
    switch (role) {
    case ItemIDRole:
        return item.id;
    case NameRole:
        return item.name;
    case DetailRole:
        return item.detail;
    case EnabledRole:
        return item.enabled;
    case ManagedByPluginRole:
        // No plugin becomes an empty string rather than an invalid value, so the role holds text
        // in both cases.
        return item.managedByPlugin.value_or(QString());
    default:
        return {};
    }
}
