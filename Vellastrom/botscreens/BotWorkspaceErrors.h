#pragma once

#include <QList>
#include <QString>

#include <optional>

class AgentWorkspace;

// The Bots grid's alert shows its bots' workspace errors one at a time, in the server's bot
// order: the first set error shows, and dismissing it clears that one alone, so the next shows.
class BotWorkspaceErrors
{
public:
    static std::optional<QString> first(const QList<AgentWorkspace *> &workspaces);
    static void clearFirst(const QList<AgentWorkspace *> &workspaces);
};
