#pragma once

#include "model/VoderiSession.h"
#include "support/ValueListModel.h"

// Chats as the chat lists show them. Roles: sessionID, title, preview, updatedAt, messageCount,
// model (empty when the chat names none), archived, pinned.
class SessionListModel : public ValueListModel<VoderiSession>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Chat lists belong to their agent workspace.")

public:
    enum Role {
        SessionIDRole = Qt::UserRole + 1,
        TitleRole,
        PreviewRole,
        UpdatedAtRole,
        MessageCountRole,
        ModelRole,
        ArchivedRole,
        PinnedRole
    };

    using ValueListModel::ValueListModel;

    QHash<int, QByteArray> roleNames() const override;
    // The chat as a map with the role names as keys.
    static QVariantMap toVariant(const VoderiSession &session);

protected:
    QVariant roleData(const VoderiSession &session, int role) const override;
};
