/*
 * Maps each bot's fields to the role names that QML delegates read; the list itself is kept by the
 * base class.
 */
#include "model/ProfileListModel.h"

using namespace Qt::StringLiterals;

QHash<int, QByteArray> ProfileListModel::roleNames() const
{
    return {
        {ProfileIDRole, "profileID"_ba}, {NameRole, "name"_ba}, {ModelRole, "modelName"_ba}, {SymbolRole, "symbol"_ba}};
}

QVariant ProfileListModel::roleData(const AgentProfile &profile, int role) const
{
    switch (role) {
    case ProfileIDRole:
        return profile.id;
    case NameRole:
        return profile.name;
    case ModelRole:
        // A bot without a model gives an empty string, so delegates can bind it as text.
        return profile.model.value_or(QString());
    case SymbolRole:
        return profile.symbol;
    default:
        return {};
    }
}
