/*
 * Turns a workflow document into columns and allowed hand moves, then answers which columns a task
 * may be moved to. The built-in workflow passes through the same fromJson as any other, so both
 * meet the same checks. Moves may name statuses that have no column: targets matches them against
 * the columns later, and such a name never turns up in its result.
 */
#include "KanbanWorkflow.h"

#include "KanbanFields.h"

using namespace Qt::StringLiterals;

namespace {

// The built-in workflow as a server would report it. "archived" has moves but no column.
constexpr auto standardDocument = R"({
    "columns": [
        {"key": "triage", "label": "Triage", "drag_target": true},
        {"key": "todo", "label": "To do", "drag_target": true},
        {"key": "scheduled", "label": "Scheduled", "drag_target": false},
        {"key": "ready", "label": "Ready", "drag_target": true},
        {"key": "running", "label": "Running", "drag_target": false},
        {"key": "blocked", "label": "Blocked", "drag_target": true},
        {"key": "review", "label": "Review", "drag_target": false},
        {"key": "done", "label": "Done", "drag_target": true}
    ],
    "manual": {
        "triage": ["todo", "ready"],
        "todo": ["triage", "ready"],
        "scheduled": ["triage", "todo", "ready"],
        "ready": ["triage", "todo", "blocked", "done"],
        "running": ["triage", "todo", "ready", "blocked", "done"],
        "blocked": ["triage", "todo", "ready", "done"],
        "review": ["triage", "todo", "ready", "done"],
        "done": ["triage", "todo", "ready"],
        "archived": ["triage", "todo", "ready"]
    }
})";

// Whatever a workflow says, only these statuses are ever offered as targets of a hand move.
bool isManualTarget(const QString &status)
{
    static const QSet<QString> statuses{u"triage"_s, u"todo"_s, u"ready"_s, u"blocked"_s, u"done"_s};
    return statuses.contains(status);
}

} // namespace

KanbanWorkflow KanbanWorkflow::fromJson(const JSONValue &json)
{
    const JSONValue &columns = json[u"columns"];
    const JSONValue &manual = json[u"manual"];
    if (!columns.isArray() || !manual.isObject())
        KanbanFields::fail();
    KanbanWorkflow workflow;
    QSet<QString> ids;
    for (const JSONValue &element : columns.array()) {
        const auto key = KanbanFields::nonEmptyText(element[u"key"]);
        const auto label = element[u"label"].string();
        // The label may be empty but must be text. A repeated key fails because a status has to
        // lead to one column only.
        if (!key || !label || ids.contains(*key))
            KanbanFields::fail();
        ids.insert(*key);
        workflow.columns.append(Column{*key, *label, element[u"drag_target"].boolValue()});
    }
    for (const auto &member : manual.object()) {
        QSet<QString> targets;
        for (const JSONValue &target : member.value.array()) {
            // An entry that is not text is skipped instead of failing the workflow, and a repeated
            // one counts once.
            if (const auto status = target.string())
                targets.insert(*status);
        }
        workflow.moves.insert(member.key, targets);
    }
    return workflow;
}

const KanbanWorkflow &KanbanWorkflow::standard()
{
    // Parsed on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const KanbanWorkflow workflow = fromJson(JSONValue::parse(standardDocument));
    return workflow;
}

QList<KanbanWorkflow::Column> KanbanWorkflow::targets(const QString &status) const
{
    // A status without an entry gives an empty set here, so no column passes the test below.
    const QSet<QString> allowed = moves.value(status);
    QList<Column> targets;
    for (const Column &column : columns) {
        if (column.isMoveTarget && isManualTarget(column.id) && column.id != status && allowed.contains(column.id))
            targets.append(column);
    }
    return targets;
}
