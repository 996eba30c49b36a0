#pragma once

class SimServer;

// The simulated kanban plugin under api/plugins/kanban: the board directory, the workflow (the
// plugin's, or a board's own with the query "board"), board snapshots with a column per workflow
// lane, and tasks that are created (once per idempotency key), edited, moved along the board's
// workflow and commented on; each change raises the task's revision and adds an event. Its data
// is SimData::kanban; a test takes the plugin away, drops the workflow endpoint or refuses the
// next write there.
class SimKanban
{
public:
    static void install(SimServer &server);
};
