#pragma once

#include "shell/ConversationRow.h"
#include "support/ValueListModel.h"

// The rows of the Chats tab's list. Roles: chatID, profileID, sessionID, title, previewText (the
// preview, or "No messages yet" when it is empty), profileName, dateText.
class ConversationRowListModel : public ValueListModel<ConversationRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The rows belong to their conversation list.")

public:
    enum Role {
        ChatIDRole = Qt::UserRole + 1,
        ProfileIDRole,
        SessionIDRole,
        TitleRole,
        PreviewTextRole,
        ProfileNameRole,
        DateTextRole
    };

    using ValueListModel::ValueListModel;

    QHash<int, QByteArray> roleNames() const override;

    // Makes the rows these, telling views about each row that came, went, moved or changed, so
    // a list keeps its place while a refresh brings a new chat; a list mostly replaced starts
    // afresh.
    void update(QList<ConversationRow> rows);

protected:
    QVariant roleData(const ConversationRow &row, int role) const override;
};
