// Slash commands in one chat: the chat's command catalog, and running a command in the client or
// on the server, following the server's aliases, with the fallback to the server's generic
// command runner and the command errors.
#include "DashboardGateway.h"
#include "VoderiClient.h"
#include "model/VoderiError.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

using Kind = VoderiError::Kind;
using Result = SlashCommandResult;

// One alias chain runs at most this many aliases.
constexpr qsizetype maxAliases = 4;

// What the steps of one execution share. The catalog is fetched once per execution.
struct Execution
{
    // The steps reach this struct through a shared pointer to const: each suspended step keeps it
    // alive, and none can change what the others see.
    VoderiClient client;
    QString sessionID;
    SessionActivity activity;
    SlashCommandCatalog catalog;
    CancellationToken token;
};

// Marked noreturn so that functions such as readReload may end in this call without returning a
// value.
[[noreturn]] void failCommand(Kind kind)
{
    throw VoderiError(kind);
}

Result output(QString text)
{
    return Result{Result::Output{std::move(text)}};
}

// The command travels with the question, so the caller can pass it to executeCommand again with
// confirmed set once the user agrees.
Result confirmation(QString message, SlashCommand command)
{
    return Result{Result::Confirm{std::move(message), std::move(command)}};
}

// The "session_id" sent here is the runtime id from the activity, not the stored session id that
// the callers pass along.
JSONObject baseParams(const VoderiClient &client, const SessionActivity &activity)
{
    return JSONObject{{u"session_id"_s, activity.runtimeID}, {u"profile"_s, client.profile().id}};
}

QCoro::Task<SlashCommandCatalog> fetchCatalog(
    VoderiClient client, QString sessionID, SessionActivity activity, CancellationToken token)
{
    client.verifyActivity(activity, sessionID);
    const JSONObject params = baseParams(client, activity);
    // This request bypasses commandRequest, so its errors reach the caller unsorted. No command
    // has been sent yet, so there is no uncertainty to report.
    const JSONValue reply = co_await activity.gateway->request(u"commands.catalog"_s, params, token);
    co_return SlashCommandCatalog::fromJson(reply);
}

// Refusals of the command pass on and a method the server lacks is unavailable; everything else
// (other codes, transport failures, the time-out, cancellation) may have run the command.
std::exception_ptr commandFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        const qint64 code = error.code();
        // In JSON-RPC, -32601 means that the method was not found, so nothing ran.
        if (error.isServer(-32601))
            return std::make_exception_ptr(VoderiError(Kind::commandUnavailable));
        // The range includes both ends. A 4018 is returned unchanged, which asksForGenericRunner
        // relies on, while 5000 or the JSON-RPC internal error -32603 falls through to
        // commandUncertain. The three negative codes stand for a malformed or invalid request.
        if (error.kind() == Kind::server
            && ((code >= 4000 && code <= 4999) || code == -32700 || code == -32600 || code == -32602))
            return failure;
    } catch (...) { }
    return std::make_exception_ptr(VoderiError(Kind::commandUncertain));
}

// Sends one command request and sorts its failure through commandFailure, so callers see a
// refusal, commandUnavailable or commandUncertain and never a raw transport error.
QCoro::Task<JSONValue> commandRequest(
    QString method, JSONObject params, std::shared_ptr<DashboardGateway> gateway, CancellationToken token)
{
    std::exception_ptr failure;
    try {
        co_return co_await gateway->request(method, params, token);
    } catch (...) {
        failure = commandFailure(std::current_exception());
    }
    std::rethrow_exception(failure);
}

// The server's way of saying that a command is not one of its quick, plugin or skill commands:
// its generic runner takes it instead.
bool asksForGenericRunner(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        // Both the code and the start of the message must match. A 4018 with other words is an
        // ordinary refusal and goes to the caller. Changing the wording on the server would turn
        // the fallback off.
        return error.isServer(4018) && error.serverMessage().startsWith(u"not a quick/plugin/");
    } catch (...) {
        return false;
    }
}

// Lists one command per line in catalog order, leaving out the unavailable ones. If none is left,
// the text is empty.
QString helpText(const SlashCommandCatalog &catalog)
{
    QStringList lines;
    for (const auto &item : catalog.items()) {
        if (!item.unavailable)
            lines.append(item.name + u" — "_s + item.description);
    }
    return lines.join(u'\n');
}

Result readReload(const JSONValue &reply, const SlashCommand &command)
{
    const auto status = reply[u"status"].string();
    const auto message = reply[u"message"].string();
    // A "confirm_required" without a message has nothing to ask the user, so it drops to the
    // uncertain failure at the end, as does any unknown status.
    if (status == u"confirm_required" && message)
        return confirmation(*message, command);
    if (status == u"reloaded" || status == u"ok")
        return output(message.value_or(u"MCP servers reloaded. Use /tools to check available tools."_s));
    failCommand(Kind::commandUncertain);
}

QCoro::Task<Result> restart(std::shared_ptr<const Execution> run, SlashCommand command, bool confirmed)
{
    if (!command.argument.isEmpty())
        failCommand(Kind::commandUnavailable);
    // The argument is checked before this, so a command that cannot run is refused without first
    // asking the user.
    if (!confirmed)
        co_return confirmation(u"Restart Voderi’s messaging gateway on this server? Other chats may be interrupted. "
                               u"To refresh MCP tools in open sessions, use /reload-mcp instead."_s,
            command);
    // Set only once the await has returned, so every exception, cancellation included, leaves it
    // false and is reported as uncertain.
    bool restarted = false;
    try {
        co_await run->client.server()->restartCompanionGateway(run->client.profile().id, run->token);
        restarted = true;
    } catch (...) {
        // Whatever failed, the gateway may be restarting.
    }
    if (!restarted)
        failCommand(Kind::commandUncertain);
    co_return output(u"Voderi gateway restarted."_s);
}

QCoro::Task<Result> reloadMCP(std::shared_ptr<const Execution> run, SlashCommand command, bool confirmed)
{
    if (!command.argument.isEmpty() && command.argument != u"now")
        failCommand(Kind::commandUnavailable);
    JSONObject params = baseParams(run->client, run->activity);
    // The word "now" counts as consent. A plain /reload-mcp sends false, and the server may answer
    // with a question; the confirmed repeat, or "/reload-mcp now", sends true.
    params.insert(u"confirm"_s, confirmed || command.argument == u"now");
    const JSONValue reply = co_await commandRequest(u"reload.mcp"_s, params, run->activity.gateway, run->token);
    co_return readReload(reply, command);
}

QCoro::Task<Result> retitle(std::shared_ptr<const Execution> run, SlashCommand command)
{
    if (command.argument.isEmpty())
        co_return output(u"Usage: /title <name>"_s);
    bool renamed = false;
    try {
        VoderiClient::validSessionID(run->sessionID);
        // Held as an optional string to select the rename form of the mutation; an empty optional
        // would delete the chat. The argument is known to be non-empty here.
        const std::optional<QString> title = command.argument;
        co_await run->client.server()->performSessionMutation(
            run->client.profile().id, run->sessionID, title, run->token);
        renamed = true;
    } catch (...) {
        // Whatever failed, the server may have renamed the chat.
    }
    if (!renamed)
        failCommand(Kind::commandUncertain);
    co_return output(u"Conversation renamed to "_s + command.argument + u'.');
}

// Declared ahead because dispatch and executeResolved call each other along an alias chain.
QCoro::Task<Result> executeResolved(
    std::shared_ptr<const Execution> run, SlashCommand command, bool confirmed, QSet<QString> visited);

// A command the server runs. An alias reply runs its target, unconfirmed, with this command's
// argument; a 4018 refusal hands the command to "slash.exec", whose reply is read as it is.
QCoro::Task<Result> dispatch(std::shared_ptr<const Execution> run, SlashCommand command, QSet<QString> visited)
{
    const auto &gateway = run->activity.gateway;
    JSONObject params = baseParams(run->client, run->activity);
    params.insert(u"name"_s, command.name);
    params.insert(u"arg"_s, command.argument);
    JSONValue reply;
    // The failure is kept and handled after the try block because C++ does not allow co_await
    // inside a handler, and the fallback has to await a second request.
    std::exception_ptr failure;
    try {
        reply = co_await commandRequest(u"command.dispatch"_s, params, gateway, run->token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!asksForGenericRunner(failure))
            std::rethrow_exception(failure);
        JSONObject execParams = baseParams(run->client, run->activity);
        // The generic runner gets the command as one text, where "command.dispatch" takes the name
        // and the argument apart.
        execParams.insert(u"command"_s, command.text());
        const JSONValue result = co_await commandRequest(u"slash.exec"_s, execParams, gateway, run->token);
        co_return Result::parse(result);
    }
    if (reply[u"type"].string() != u"alias")
        co_return Result::parse(reply);
    const auto target = reply[u"target"].string();
    // The dispatch has already reached the server by now, so an alias reply that cannot be
    // followed is reported as uncertain, not as refused.
    if (!target)
        failCommand(Kind::commandUncertain);
    // The argument is appended to the target: "/a" with argument "x y" is parsed from "/a x y".
    // With no argument the target is parsed alone, without a trailing space.
    const auto aliased = SlashCommand::parse(command.argument.isEmpty() ? *target : *target + u' ' + command.argument);
    if (!aliased)
        failCommand(Kind::commandUncertain);
    // Going through the catalog and executeResolved again means that an alias can also lead to a
    // command the client runs itself, such as "title".
    const SlashCommand resolved = run->catalog.resolve(*aliased);
    visited.insert(command.name);
    // Consent given to the alias does not cover its target: an alias of "restart" still asks, and
    // the question then carries "restart" itself.
    co_return co_await executeResolved(run, resolved, false, visited);
}

QCoro::Task<Result> executeResolved(
    std::shared_ptr<const Execution> run, SlashCommand command, bool confirmed, QSet<QString> visited)
{
    // The set holds the commands already followed as aliases. In a chain a, b, c, d, e, f the
    // fifth command, e, arrives with four names and still runs; f arrives with five and is
    // refused. An alias of itself is caught on its second visit by the name test.
    if (visited.size() > maxAliases || visited.contains(command.name))
        failCommand(Kind::commandAliasLoop);
    const VoderiClient &client = run->client;
    // Repeated for every command of a chain, because the chat may have changed while the previous
    // request was awaited.
    client.verifyActivity(run->activity, run->sessionID);
    // This comes before the branches on the name, so it holds for commands run in the client as
    // well as for those sent to the server.
    if (!command.allowsBusy())
        co_await client.requireIdle(run->activity, run->sessionID, run->token);

    const QString &name = command.name;
    const QString &argument = command.argument;
    if (name == u"restart")
        co_return co_await restart(run, command, confirmed);
    if (name == u"reload-mcp")
        co_return co_await reloadMCP(run, command, confirmed);
    // These send no command to the server: the result only tells the caller what to open. An
    // argument is refused so that it is not silently dropped.
    if (name == u"new" || name == u"reset" || name == u"model") {
        if (!argument.isEmpty())
            failCommand(Kind::commandUnavailable);
        if (name == u"model")
            co_return Result{Result::ModelPicker{}};
        co_return Result{Result::NewChat{}};
    }
    if (name == u"title")
        co_return co_await retitle(run, command);
    if (name == u"stop") {
        co_await client.stop(run->activity, run->sessionID, run->token);
        co_return output(u"Stop requested for this response."_s);
    }
    if (name == u"steer" || name == u"s") {
        co_await client.steer(argument, run->sessionID, run->activity, run->token);
        co_return output(u"Steering accepted by Voderi."_s);
    }
    if (name == u"help" || name == u"commands")
        co_return output(helpText(run->catalog));
    // A name that no branch above handles belongs to the server.
    co_return co_await dispatch(run, command, visited);
}

QCoro::Task<Result> execute(VoderiClient client, SlashCommand command, QString sessionID, SessionActivity activity,
    bool confirmed, CancellationToken token)
{
    SlashCommandCatalog catalog = co_await fetchCatalog(client, sessionID, activity, token);
    // Resolving must come before the next statement, which moves the catalog into the shared state
    // and leaves this variable unusable.
    const SlashCommand resolved = catalog.resolve(command);
    const auto run = std::make_shared<const Execution>(
        Execution{std::move(client), std::move(sessionID), std::move(activity), std::move(catalog), token});
    // The first command starts with no aliases behind it, and the caller's confirmation applies to
    // it alone.
    const QSet<QString> noAliases;
    co_return co_await executeResolved(run, resolved, confirmed, noAliases);
}

} // namespace

QCoro::Task<SlashCommandCatalog> VoderiClient::commandCatalog(
    QString sessionID, SessionActivity activity, CancellationToken token) const
{
    return fetchCatalog(*this, std::move(sessionID), std::move(activity), std::move(token));
}

QCoro::Task<SlashCommandResult> VoderiClient::executeCommand(
    SlashCommand command, QString sessionID, SessionActivity activity, bool confirmed, CancellationToken token) const
{
    return execute(*this, std::move(command), std::move(sessionID), std::move(activity), confirmed, std::move(token));
}
