/*
 * Reads the server's reply to a command into the action its caller takes next. The "type" member
 * selects the form: output for none, "exec" or "plugin", and a message to send or prefill for the
 * others it knows. Confirm, NewChat and ModelPicker are not produced here.
 */
#include "SlashCommandResult.h"

#include "VoderiError.h"

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void uncertain()
{
    throw VoderiError(VoderiError::Kind::commandUncertain);
}

// The output, then the warning, the empty ones left out, a blank line between them.
SlashCommandResult readOutput(const JSONValue &reply)
{
    const auto output = reply[u"output"].string();
    if (!output)
        uncertain();
    const QString warning = reply[u"warning"].string().value_or(QString());
    QStringList parts;
    // Empty parts are skipped so that a warning alone does not start with a blank line.
    if (!output->isEmpty())
        parts.append(*output);
    if (!warning.isEmpty())
        parts.append(warning);
    return {SlashCommandResult::Output{parts.join(u"\n\n"_s)}};
}

} // namespace

SlashCommandResult SlashCommandResult::parse(const JSONValue &reply)
{
    if (reply.object().isEmpty())
        uncertain();
    // A "type" that is not a string is treated like a missing one, so the reply is read as output.
    const auto type = reply[u"type"].string();
    if (!type || *type == u"exec" || *type == u"plugin")
        return readOutput(reply);
    if (*type != u"send" && *type != u"skill" && *type != u"prefill")
        uncertain();
    const auto message = reply[u"message"].string();
    if (!message || message->isEmpty())
        uncertain();
    const auto notice = reply[u"notice"].string();
    if (*type == u"prefill")
        return {Prefill{*message, notice}};
    const auto display = reply[u"display"].string();
    if (*type == u"skill") {
        if (!display || display->isEmpty())
            uncertain();
        return {Send{*message, *display, notice}};
    }
    // Unlike "skill", "send" falls back to the message when the display text is missing or empty.
    return {Send{*message, display && !display->isEmpty() ? *display : *message, notice}};
}
