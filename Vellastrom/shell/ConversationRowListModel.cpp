/*
 * Serves conversation rows by role and brings the held rows to a new list, matching them by chat
 * id. An equal list changes nothing, and one sharing too few chats is assigned whole. Otherwise
 * surplus rows go first, then the wanted order is walked and rows are moved, inserted or replaced.
 */
#include "shell/ConversationRowListModel.h"

#include "support/DateTexts.h"

#include <QSet>

using namespace Qt::StringLiterals;

QHash<int, QByteArray> ConversationRowListModel::roleNames() const
{
    return {{ChatIDRole, "chatID"_ba}, {ProfileIDRole, "profileID"_ba}, {SessionIDRole, "sessionID"_ba},
        {TitleRole, "title"_ba}, {PreviewTextRole, "previewText"_ba}, {ProfileNameRole, "profileName"_ba},
        {DateTextRole, "dateText"_ba}};
}

QVariant ConversationRowListModel::roleData(const ConversationRow &row, int role) const
{
    switch (role) {
    case ChatIDRole:
        return row.chat.id();
    case ProfileIDRole:
        return row.chat.profileID;
    case SessionIDRole:
        return row.chat.session.id;
    case TitleRole:
        return row.chat.session.title;
    case PreviewTextRole:
        return row.chat.session.preview.isEmpty() ? tr("No messages yet") : row.chat.session.preview;
    case ProfileNameRole:
        return row.profileName;
    case DateTextRole:
        return DateTexts::monthDay(row.chat.session.updatedAt);
    default:
        return {};
    }
}

void ConversationRowListModel::update(QList<ConversationRow> rows)
{
    if (rows == values())
        return;
    QStringList wantedIDs;
    wantedIDs.reserve(rows.size());
    for (const ConversationRow &row : std::as_const(rows))
        wantedIDs.append(row.chat.id());
    const QSet<QString> wanted(wantedIDs.cbegin(), wantedIDs.cend());
    qsizetype kept = 0;
    for (const ConversationRow &row : values())
        kept += wanted.contains(row.chat.id()) ? 1 : 0;
    // With 10 rows held, 12 wanted and 5 held ones still wanted, 10 < 12 assigns the list whole;
    // with 6, the rows change one by one.
    if (kept * 2 < std::max(rows.size(), values().size())) {
        assign(std::move(rows));
        return;
    }

    // Rows whose chat is gone, and copies beyond the wanted number of a chat listed twice.
    QHash<QString, int> remaining;
    for (const QString &id : std::as_const(wantedIDs))
        ++remaining[id];
    QList<bool> staying;
    staying.reserve(values().size());
    // Each held row uses up one wanted copy: with A, A held and one A wanted, the first stays and
    // the second goes.
    for (const ConversationRow &row : values())
        staying.append(remaining[row.chat.id()]-- > 0);
    // Going from the end keeps the indexes still to be visited valid after a removal.
    for (qsizetype row = staying.size() - 1; row >= 0; --row) {
        if (!staying.at(row))
            remove(row);
    }

    // What stays is now in the wanted set; bring each wanted row to its place.
    QStringList currentIDs;
    currentIDs.reserve(rows.size());
    for (const ConversationRow &row : values())
        currentIDs.append(row.chat.id());
    // Rows before this one are already in place, so the search starts after it. currentIDs has to
    // follow each insert and move, or its indexes stop matching the model's.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (row < currentIDs.size() && currentIDs.at(row) == wantedIDs.at(row)) {
            if (!(values().at(row) == rows.at(row)))
                replace(row, rows.at(row));
            continue;
        }
        const qsizetype from = currentIDs.indexOf(wantedIDs.at(row), row + 1);
        if (from < 0) {
            insert(row, rows.at(row));
            currentIDs.insert(row, wantedIDs.at(row));
            continue;
        }
        move(from, row);
        currentIDs.move(from, row);
        if (!(values().at(row) == rows.at(row)))
            replace(row, rows.at(row));
    }
}
