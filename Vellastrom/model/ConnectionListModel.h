#pragma once

#include "model/ServerConnection.h"
#include "support/ValueListModel.h"

// The saved server connections in their stored order. Roles: connectionID (upper-case UUID
// text), name, serverURL.
class ConnectionListModel : public ValueListModel<ServerConnection>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The connection list belongs to the application model.")

public:
    enum Role { ConnectionIDRole = Qt::UserRole + 1, NameRole, ServerURLRole };

    using ValueListModel::ValueListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const ServerConnection &connection, int role) const override;
};
