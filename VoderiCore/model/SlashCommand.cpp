#include "SlashCommand.h"

#include "SlashCommandTables.h"
#include "UnicodeCase.h"

using namespace Qt::StringLiterals;

// QString::trimmed() and QChar::isSpace() know exactly the characters with the Unicode
// White_Space property (the separator categories, tab, U+000A to U+000D and U+0085), all of them
// in the BMP, so scanning UTF-16 units finds them.
std::optional<SlashCommand> SlashCommand::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'/') || trimmed.startsWith(u"//"))
        return std::nullopt;
    const QStringView rest = QStringView(trimmed).sliced(1);
    qsizetype start = 0;
    while (start < rest.size() && rest[start].isSpace())
        ++start;
    qsizetype end = start;
    while (end < rest.size() && !rest[end].isSpace())
        ++end;
    if (start == end)
        return std::nullopt;
    SlashCommand command;
    command.name = lowercased(rest.sliced(start, end - start));
    // The argument starts after the one white-space character that ends the word.
    if (end < rest.size())
        command.argument = rest.sliced(end + 1).toString().trimmed();
    return command;
}

QString SlashCommand::text() const
{
    if (argument.isEmpty())
        return u"/"_s + name;
    return u"/"_s + name + u' ' + argument;
}

bool SlashCommand::allowsBusy() const
{
    return SlashCommandTables::busyAllowedCommands().contains(name);
}
