/*
 * Finds the first workspace in a list that has an error, to read its text or to clear it. Both
 * functions search through firstFailed(), so with the same list and unchanged errors the one
 * cleared is the one that was shown.
 */
#include "botscreens/BotWorkspaceErrors.h"

#include "model/AgentWorkspace.h"

#include <algorithm>

namespace {

AgentWorkspace *firstFailed(const QList<AgentWorkspace *> &workspaces)
{
    const auto found = std::find_if(workspaces.begin(), workspaces.end(),
        [](const AgentWorkspace *workspace) { return workspace->error().has_value(); });
    return found == workspaces.end() ? nullptr : *found;
}

} // namespace

std::optional<QString> BotWorkspaceErrors::first(const QList<AgentWorkspace *> &workspaces)
{
    if (const AgentWorkspace *workspace = firstFailed(workspaces))
        return workspace->error();
    return std::nullopt;
}

void BotWorkspaceErrors::clearFirst(const QList<AgentWorkspace *> &workspaces)
{
    if (AgentWorkspace *workspace = firstFailed(workspaces))
        workspace->setError(std::nullopt);
}
