#pragma once

#include "model/AgentProfile.h"
#include "support/ValueListModel.h"

// A server's bots in the server's order. Roles: profileID, name, modelName (empty when none),
// symbol. No role is called "model": a delegate's own `model` object would be hidden by it.
class ProfileListModel : public ValueListModel<AgentProfile>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Bot lists belong to their server workspace.")

public:
    enum Role { ProfileIDRole = Qt::UserRole + 1, NameRole, ModelRole, SymbolRole };

    using ValueListModel::ValueListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const AgentProfile &profile, int role) const override;
};
