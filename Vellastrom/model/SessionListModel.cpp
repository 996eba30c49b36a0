/*
 * Turns one VoderiSession into what views read, either one value per role through roleData() or
 * the whole chat as a map through toVariant(). Both use the same names and the same fallbacks, so
 * a new field has to be added to roleNames(), toVariant() and roleData() together.
 */
#include "model/SessionListModel.h"

using namespace Qt::StringLiterals;

QHash<int, QByteArray> SessionListModel::roleNames() const
{
    return {{SessionIDRole, "sessionID"_ba}, {TitleRole, "title"_ba}, {PreviewRole, "preview"_ba},
        {UpdatedAtRole, "updatedAt"_ba}, {MessageCountRole, "messageCount"_ba}, {ModelRole, "model"_ba},
        {ArchivedRole, "archived"_ba}, {PinnedRole, "pinned"_ba}};
}

QVariantMap SessionListModel::toVariant(const VoderiSession &session)
{
    return {{u"sessionID"_s, session.id}, {u"title"_s, session.title}, {u"preview"_s, session.preview},
        {u"updatedAt"_s, session.updatedAt}, {u"messageCount"_s, session.messageCount},
        {u"model"_s, session.model.value_or(QString())}, {u"archived"_s, session.archived},
        {u"pinned"_s, session.pinned}};
}

QVariant SessionListModel::roleData(const VoderiSession &session, int role) const
{
    switch (role) {
    case SessionIDRole:
        return session.id;
    case TitleRole:
        return session.title;
    case PreviewRole:
        return session.preview;
    case UpdatedAtRole:
        return session.updatedAt;
    case MessageCountRole:
        return session.messageCount;
    case ModelRole:
        return session.model.value_or(QString());
    case ArchivedRole:
        return session.archived;
    case PinnedRole:
        return session.pinned;
    default:
        // Reached by Qt's built-in roles too: Qt::DisplayRole is 0, while the roles here start at
        // Qt::UserRole + 1, which is 257.
        return {};
    }
}
