#pragma once

#include <QString>

#include <optional>

// Which chats a session list request returns; sent as the query item "archived".
enum class SessionArchiveScope { exclude, include, only };

QString sessionArchiveScopeText(SessionArchiveScope scope);
// Exactly "exclude", "include" or "only".
std::optional<SessionArchiveScope> sessionArchiveScopeFromText(QStringView text);
