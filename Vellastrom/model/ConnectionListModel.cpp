/*
 * Ties each role to the name QML delegates bind to and to the ServerConnection field that answers
 * it, so a new role needs an entry in both methods.
 */
#include "model/ConnectionListModel.h"

#include "text/UuidText.h"

using namespace Qt::StringLiterals;

QHash<int, QByteArray> ConnectionListModel::roleNames() const
{
    return {{ConnectionIDRole, "connectionID"_ba}, {NameRole, "name"_ba}, {ServerURLRole, "serverURL"_ba}};
}

QVariant ConnectionListModel::roleData(const ServerConnection &connection, int role) const
{
    switch (role) {
    case ConnectionIDRole:
        return uuidText(connection.id);
    case NameRole:
        return connection.name;
    case ServerURLRole:
        return connection.serverURL;
    default:
        // An unknown role gives an invalid QVariant.
        return {};
    }
}
