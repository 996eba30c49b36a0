#pragma once

#include "api/BotCapability.h"
#include "api/BotCapabilityKind.h"
#include "async/CancellationToken.h"
#include "support/ValueListModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>

class ServerWorkspace;

// One kind of a bot's access (its plugins, MCP servers or skills) as the server lists it, with
// the search applied: the rows are the items whose name or description holds the search text,
// ignoring case. Switching an item waits for the server: a row changes only once the server
// confirmed it, and a failed switch reads the list again and shows the switch's failure. Items a
// plugin manages cannot be switched. One switch at a time, none during a load and no load during
// a switch. Roles: itemID, name, detail, isEnabled, managedByPlugin (empty when none).
class BotAccessList : public ValueListModel<BotCapability>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(QString profileID READ profileID WRITE setProfileID NOTIFY profileIDChanged)
    // "plugins", "mcp" or "skills".
    Q_PROPERTY(QString kind READ kindText WRITE setKindText NOTIFY kindChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
    Q_PROPERTY(bool saved READ isSaved NOTIFY savedChanged)
    // How many items the bot has, whatever the search.
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_MOC_INCLUDE("model/ServerWorkspace.h")

public:
    enum Role { ItemIDRole = Qt::UserRole + 1, NameRole, DetailRole, EnabledRole, ManagedByPluginRole };

    explicit BotAccessList(QObject *parent = nullptr);
    ~BotAccessList() override;

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    const QString &profileID() const { return m_profileID; }
    void setProfileID(const QString &profileID);
    BotCapabilityKind kind() const { return m_kind; }
    void setKind(BotCapabilityKind kind);
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    bool isSaved() const { return m_saved; }
    const QList<BotCapability> &items() const { return m_items; }
    int itemCount() const { return int(m_items.size()); }

    // Whether the item's name or description holds the search text, ignoring case; every item
    // matches an empty search.
    static bool matches(const BotCapability &item, const QString &search);

    QCoro::Task<void> load();
    Q_INVOKABLE void startLoading();
    QCoro::Task<void> toggle(QString itemID, bool enabled);
    Q_INVOKABLE void startToggling(const QString &itemID, bool enabled);

    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void serverChanged();
    void profileIDChanged();
    void kindChanged();
    void searchChanged();
    void loadingChanged();
    void savingChanged();
    void errorChanged();
    void savedChanged();
    void itemsChanged();

protected:
    QVariant roleData(const BotCapability &item, int role) const override;

private:
    QString kindText() const;
    void setKindText(const QString &text);
    void setItems(QList<BotCapability> items);
    void updateRows();
    void setLoading(bool loading);
    void setSaving(bool saving);
    void setError(std::optional<QString> error);
    void setSaved(bool saved);
    QVariant errorValue() const;

    QPointer<ServerWorkspace> m_server;
    QString m_profileID;
    BotCapabilityKind m_kind = BotCapabilityKind::plugins;
    QString m_search;
    QList<BotCapability> m_items;
    // Opens with its loading indicator: the first load is about to start.
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_error;
    bool m_saved = false;
    // Cancels the reads of a list that goes away.
    CancellationSource m_lifetime;
};
