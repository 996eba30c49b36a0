/*
 * Checks how composer text becomes a slash command, how a server-sent catalog lists, resolves and
 * suggests commands, and how the server's reply to a command is read. The tests are mostly
 * table-driven: a `_data` slot fills rows, and Qt Test runs the slot of the same name once per
 * row. JSON text goes through JSONValue::parse into the class under test, and small helpers
 * flatten the outcome, success or error kind, into one string that a row can state. Catalogs are
 * built afresh inside the tests, so no state passes from one to the next and their order does not
 * matter.
 */
#include "CommandResultText.h"
#include "model/SlashCommand.h"
#include "model/SlashCommandCatalog.h"
#include "model/SlashCommandResult.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Throws VoderiError when the JSON parses but is not a readable catalog, so a test that expects a
// refusal needs its own try block. The view does not own its bytes; callers pass literals or
// arrays that outlive the call.
SlashCommandCatalog catalog(QByteArrayView json)
{
    return SlashCommandCatalog::fromJson(JSONValue::parse(json));
}

// Keeps the order of the items, so comparing the result checks the sorting as well as the content.
QStringList names(const QList<SlashCommandCatalog::Item> &items)
{
    QStringList listed;
    for (const auto &item : items)
        listed.append(item.name);
    return listed;
}

// "name|argument", the error kind a resolution fails with, or "none".
QString resolution(const SlashCommandCatalog &catalog, const QString &input)
{
    // Text that is no command stops here, before the catalog is asked. That keeps "none" apart
    // from "commandUnavailable", which means the text parsed but the catalog refused it.
    const auto command = SlashCommand::parse(input);
    if (!command)
        return u"none"_s;
    try {
        const SlashCommand resolved = catalog.resolve(*command);
        // The bar is written even when the argument is empty, so "/help" gives "help|" and a name
        // cannot be mistaken for a name with an argument.
        return resolved.name + u'|' + resolved.argument;
    } catch (const VoderiError &error) {
        // The two kinds that rows expect get short names. Another kind falls through to its
        // message, which then shows up readably in the failed comparison.
        if (error.is(VoderiError::Kind::commandUnavailable))
            return u"commandUnavailable"_s;
        if (error.is(VoderiError::Kind::invalidResponse))
            return u"invalidResponse"_s;
        return error.message();
    }
}

// The result's text, or "uncertain" for a reply that cannot be read.
QString described(const JSONValue &reply)
{
    try {
        // Both steps sit inside the try block: parsing throws for an unreadable reply, and a
        // readable one is turned into text such as "output «Done»".
        return commandResultText(SlashCommandResult::parse(reply));
    } catch (const VoderiError &error) {
        return error.is(VoderiError::Kind::commandUncertain) ? u"uncertain"_s : error.message();
    }
}

} // namespace

// Parsing composer text into commands, the catalog's reading, resolution and suggestions, and the
// reading of the server's command replies.
class SlashCommandsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsing_data();
    void parsing();
    void textForm();
    void busyAllowance_data();
    void busyAllowance();
    void emptyCatalogHoldsTheClientEntries();
    void catalogEntries();
    void catalogRefusals_data();
    void catalogRefusals();
    void availability_data();
    void availability();
    void resolving_data();
    void resolving();
    void suggestions_data();
    void suggestions();
    void suggestionsInCodePointOrder();
    void results_data();
    void results();
};

// The rows fix the parsing rule: trim the text, require one slash, take the word up to the first
// white space as the lower-cased name, and trim the rest as the argument. Case and inner spaces of
// the argument survive, since they may matter to the command.
void SlashCommandsTest::parsing_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("parsed");
    QTest::newRow("bare word") << u"/help"_s << u"help|"_s;
    QTest::newRow("surrounding space and line breaks") << u"  \n/help \r\n"_s << u"help|"_s;
    QTest::newRow("case of the name, inner spaces of the argument")
        << u"/Model   My Project  "_s << u"model|My Project"_s;
    QTest::newRow("space after the slash") << u"/ help"_s << u"help|"_s;
    QTest::newRow("tab splits") << u"/title\tx y"_s << u"title|x y"_s;
    QTest::newRow("line break splits") << u"/title\nline two\n"_s << u"title|line two"_s;
    QTest::newRow("no-break space splits") << u"/title\u00a0x"_s << u"title|x"_s;
    // White space here is the Unicode kind: U+1680 is trimmed in front, U+0085 splits name from
    // argument, and U+3000 is trimmed at the end, which leaves "s" and "go".
    QTest::newRow("ogham space and NEL are white space") << u"\u1680/s\u0085go\u3000"_s << u"s|go"_s;
    // U+200B has no white space property in Unicode despite its name, so it stays inside the
    // command name.
    QTest::newRow("zero-width space is part of the word") << u"/a\u200bb"_s << u"a\u200bb|"_s;
    QTest::newRow("any script, digits and punctuation") << u"/ÉTAPE-2! now"_s << u"étape-2!|now"_s;
    // U+0130 lower-cases to two characters, i and U+0307, so a name can grow longer than what was
    // typed. Turkish locale rules would give a plain i instead.
    QTest::newRow("dotted capital I lower-cases without a locale") << u"/İ"_s << u"i\u0307|"_s;
    // Lower-casing has to look at neighbours: the first sigma has a letter after it and becomes σ,
    // the last has a letter before and none after and becomes ς. Mapping one character at a time
    // would give "σασ".
    QTest::newRow("capital sigma ending a word is final") << u"/ΣΑΣ x"_s << u"σας|x"_s;
    QTest::newRow("capital sigma alone is not final") << u"/Σ"_s << u"σ|"_s;
    // Unicode skips an apostrophe when it looks for the next letter, so the sigma still counts as
    // being inside the word and becomes σ.
    QTest::newRow("an apostrophe does not end the word") << u"/ΑΣ'Α"_s << u"ασ'α|"_s;
    QTest::newRow("double slash") << u"//help"_s << u"none"_s;
    QTest::newRow("slash alone") << u"  /  "_s << u"none"_s;
    QTest::newRow("no slash") << u"help /x"_s << u"none"_s;
    QTest::newRow("empty") << QString() << u"none"_s;
}

void SlashCommandsTest::parsing()
{
    QFETCH(QString, input);
    QFETCH(QString, parsed);
    const auto command = SlashCommand::parse(input);
    QCOMPARE(command ? command->name + u'|' + command->argument : u"none"_s, parsed);
}

// Writing a command back as text is not a copy of the input: the name comes out lower-cased and
// one space stands before the argument. An empty argument leaves no trailing space.
void SlashCommandsTest::textForm()
{
    // The extra parentheses are needed because the preprocessor would otherwise take the comma
    // inside the braces as a separator between macro arguments.
    QCOMPARE((SlashCommand{u"title"_s, u"x y"_s}.text()), u"/title x y"_s);
    QCOMPARE((SlashCommand{u"title"_s, {}}.text()), u"/title"_s);
    QCOMPARE(SlashCommand::parse(u"/Title   x y "_s)->text(), u"/title x y"_s);
}

void SlashCommandsTest::busyAllowance_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("allowsBusy");
    for (const char *name :
        {"help", "commands", "status", "context", "tools", "usage", "history", "stop", "steer", "s"})
        QTest::newRow(name) << u"/"_s + QLatin1String(name) << true;
    // The name is lower-cased by the parser before it is compared, and the argument has no
    // influence on the answer.
    QTest::newRow("capitals") << u"/STOP now"_s << true;
    // "helpme" begins with an allowed name but is refused, so names must be compared whole and not
    // by prefix.
    for (const char *name : {"restart", "title", "new", "reload-mcp", "model", "helpme"})
        QTest::newRow(name) << u"/"_s + QLatin1String(name) << false;
}

void SlashCommandsTest::busyAllowance()
{
    QFETCH(QString, input);
    QFETCH(bool, allowsBusy);
    // The parse result is dereferenced without a check, so a new row must hold text that parses as
    // a command.
    QCOMPARE(SlashCommand::parse(input)->allowsBusy(), allowsBusy);
}

void SlashCommandsTest::emptyCatalogHoldsTheClientEntries()
{
    const auto read = catalog(R"({"pairs":[]})");
    // These four entries come from the client, in this order, even when the server lists nothing.
    // The last field is the unavailable flag.
    const QList<SlashCommandCatalog::Item> expected{
        {u"/restart"_s, u"Restart this server’s Voderi gateway"_s, false},
        {u"/new"_s, u"Start a fresh chat and keep this conversation"_s, false},
        {u"/model"_s, u"Choose this chat’s model"_s, false},
        {u"/help"_s, u"Show available commands"_s, false},
    };
    QCOMPARE(read.items(), expected);
    QCOMPARE(read.items()[0].id(), u"/restart"_s);
    QVERIFY(!read.warning());
    // The built-in aliases work without help from the server: "commands" leads to "help" and
    // "reset" to "new", with the argument carried over.
    QCOMPARE(resolution(read, u"/commands x"_s), u"help|x"_s);
    QCOMPARE(resolution(read, u"/reset"_s), u"new|"_s);
}

void SlashCommandsTest::catalogEntries()
{
    // Bad pairs are dropped one by one without failing the catalog: a name without a slash, a
    // description that is a number, a pair with one element, and an entry that is no array. Extra
    // elements are ignored, and of two entries for "/status" the first one counts.
    const auto read = catalog(R"({"pairs":[
        ["/status","Show status"], ["tools","no slash"], ["/num", 3], ["/one"], "/text",
        ["/model","Pick a model","extra"], ["/status","Second description"], ["/Deploy","Ship it"]],
        "warning":"Some commands are hidden"})");
    // Three server entries survive in the order sent, then the client's missing ones follow.
    // "/model" is not added again because the server already lists it.
    QCOMPARE(names(read.items()),
        (QStringList{u"/status"_s, u"/model"_s, u"/Deploy"_s, u"/restart"_s, u"/new"_s, u"/help"_s}));
    QCOMPARE(read.items()[0].description, u"Show status"_s);
    // The server's own entry replaces the client's, at the server's position.
    QCOMPARE(read.items()[1].description, u"Pick a model"_s);
    QCOMPARE(read.warning(), u"Some commands are hidden"_s);
    // Names are kept as sent: one with capitals is listed, suggested only for a bare slash, and never
    // resolved, because parsed names are lower-case.
    QVERIFY(names(read.suggestions(u"/"_s)).contains(u"/Deploy"_s));
    // The query is lower-cased to "/d", and "/Deploy" does not begin with that.
    QVERIFY(read.suggestions(u"/D"_s).isEmpty());
    QCOMPARE(resolution(read, u"/Deploy"_s), u"commandUnavailable"_s);

    // An empty or non-string warning reads as no warning, so callers need not test for an empty
    // one.
    QVERIFY(!catalog(R"({"pairs":[],"warning":""})").warning());
    QVERIFY(!catalog(R"({"pairs":[],"warning":7})").warning());
}

// A catalog must be an object with an array under "pairs". An empty array is accepted elsewhere in
// these tests, so a missing list and an empty list are different things.
void SlashCommandsTest::catalogRefusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty object") << "{}"_ba;
    QTest::newRow("pairs missing") << R"({"warning":"x"})"_ba;
    QTest::newRow("pairs not an array") << R"({"pairs":{}})"_ba;
    QTest::newRow("array") << "[]"_ba;
    QTest::newRow("string") << R"("pairs")"_ba;
    QTest::newRow("null") << "null"_ba;
}

void SlashCommandsTest::catalogRefusals()
{
    QFETCH(QByteArray, json);
    try {
        catalog(json);
        // Reached only when the catalog was read without an exception, which is the failure this
        // test looks for.
        QFAIL("the catalog was read");
    } catch (const VoderiError &error) {
        QVERIFY(error.is(VoderiError::Kind::invalidResponse));
    }
}

// Two name rules outrank the category: "/title" stays available under "terminal", while "/fork"
// and "/clear" stay unavailable even under "advanced". For other names, a string category other
// than exactly "advanced" makes the command unavailable, and a missing or non-string category does
// not.
void SlashCommandsTest::availability_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unavailable");
    QTest::newRow("no category") << "{}"_ba << u"/compress"_s << false;
    QTest::newRow("advanced") << R"({"/compress":{"desktop":"advanced"}})"_ba << u"/compress"_s << false;
    QTest::newRow("another category") << R"({"/compress":{"desktop":"terminal"}})"_ba << u"/compress"_s << true;
    QTest::newRow("category in capitals") << R"({"/compress":{"desktop":"Advanced"}})"_ba << u"/compress"_s << true;
    QTest::newRow("category as a number") << R"({"/compress":{"desktop":1}})"_ba << u"/compress"_s << false;
    QTest::newRow("commands not an object") << R"(["/compress"])"_ba << u"/compress"_s << false;
    QTest::newRow("always available despite its category")
        << R"({"/title":{"desktop":"terminal"}})"_ba << u"/title"_s << false;
    QTest::newRow("never available") << "{}"_ba << u"/fork"_s << true;
    QTest::newRow("never available, even when advanced")
        << R"({"/clear":{"desktop":"advanced"}})"_ba << u"/clear"_s << true;
}

void SlashCommandsTest::availability()
{
    QFETCH(QByteArray, commands);
    QFETCH(QString, name);
    QFETCH(bool, unavailable);
    // The row's text is spliced in without escaping, so it must already be valid inside JSON.
    // "/fork" with "{}" gives {"pairs":[["/fork","d"]],"commands":{}}.
    const QByteArray json = R"({"pairs":[[")" + name.toUtf8() + R"(","d"]],"commands":)" + commands + "}";
    const auto read = catalog(json);
    // An unavailable command is still listed, merely flagged. Index 0 works because server entries
    // come before the client's.
    QCOMPARE(read.items()[0].name, name);
    QCOMPARE(read.items()[0].unavailable, unavailable);
    // Suggestions and resolution must both agree with the flag, or the composer would offer a
    // command that is then refused.
    QCOMPARE(names(read.suggestions(name)).contains(name), !unavailable);
    QCOMPARE(resolution(read, name) == u"commandUnavailable"_s, unavailable);
}

void SlashCommandsTest::resolving_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("resolved");
    // "/nothing" and "/other" have rules under "commands" but no entry in "pairs". A rule alone
    // does not list a command, which is why "/other on" is refused below.
    const QByteArray subcommands = R"({"pairs":[["/voice","Voice"]],
        "commands":{"/voice":{"desktop_subcommands":["on","off",3]},"/nothing":{"desktop_subcommands":[]},
                    "/other":{"desktop_subcommands":"on"}}})";
    QTest::newRow("listed command") << subcommands << u"/voice on"_s << u"voice|on"_s;
    // Only the first word is checked, in lower case: "ON" matches "on". The argument itself is
    // passed on as typed.
    QTest::newRow("subcommand lower-cased, rest kept") << subcommands << u"/voice ON loud"_s << u"voice|ON loud"_s;
    QTest::newRow("subcommand not allowed") << subcommands << u"/voice maybe"_s << u"commandUnavailable"_s;
    // The typed word must lower-case with a final sigma to match the listed "γειάς". Mapping
    // single characters would give "γειάσ" and refuse it.
    QTest::newRow("subcommand ending in a capital sigma")
        << R"({"pairs":[["/say","S"]],"commands":{"/say":{"desktop_subcommands":["γειάς"]}}})"_ba << u"/say ΓΕΙΆΣ σου"_s
        << u"say|ΓΕΙΆΣ σου"_s;
    QTest::newRow("subcommand missing") << subcommands << u"/voice"_s << u"commandUnavailable"_s;
    QTest::newRow("not listed") << subcommands << u"/other on"_s << u"commandUnavailable"_s;
    // An empty array is a rule that allows nothing, so even the bare command fails. A value that
    // is no array, as in the next row, is no rule at all.
    QTest::newRow("empty list rejects every use")
        << R"({"pairs":[["/nothing","N"]],"commands":{"/nothing":{"desktop_subcommands":[]}}})"_ba << u"/nothing"_s
        << u"commandUnavailable"_s;
    QTest::newRow("subcommands of a non-array are no rule")
        << R"({"pairs":[["/other","O"]],"commands":{"/other":{"desktop_subcommands":"on"}}})"_ba << u"/other x"_s
        << u"other|x"_s;
    // The server sends "/reset" to "/clear", which is not listed, so the command is refused. The
    // built-in alias would have found "/new", and it is not tried as a fallback.
    QTest::newRow("server alias wins over the built-in one")
        << R"({"pairs":[["/new","N"]],"canon":{"/reset":"/clear"}})"_ba << u"/reset"_s << u"commandUnavailable"_s;
    QTest::newRow("server alias to a listed but unavailable command")
        << R"({"pairs":[["/clear","C"]],"canon":{"/reset":"/clear"}})"_ba << u"/reset"_s << u"commandUnavailable"_s;
    QTest::newRow("built-in alias passes the argument") << R"({"pairs":[]})"_ba << u"/commands all"_s << u"help|all"_s;
    QTest::newRow("non-string alias ignored, built-in kept")
        << R"({"pairs":[],"canon":{"/reset":7}})"_ba << u"/reset"_s << u"new|"_s;
    // "/a" is redirected although it is listed itself, so aliases are looked up first. The alias
    // of "/b" is not followed, which also means that a circular table cannot cause endless
    // lookups.
    QTest::newRow("one lookup only") << R"({"pairs":[["/a","A"],["/b","B"]],"canon":{"/a":"/b","/b":"/c"}})"_ba
                                     << u"/a"_s << u"b|"_s;
    // The whole target "/deploy now" is matched against the list. It is then joined with the
    // argument to "/deploy now fast" and parsed again, giving the name "deploy" and the argument
    // "now fast".
    QTest::newRow("target of several words comes before the argument")
        << R"({"pairs":[["/deploy now","D"]],"canon":{"/ship":"/deploy now"}})"_ba << u"/ship fast"_s
        << u"deploy|now fast"_s;
    // "//x" is listed, so the availability check passes, but it cannot be parsed as a command.
    // That is blamed on the server's data and not on the user's input.
    QTest::newRow("target that forms no command")
        << R"({"pairs":[["//x","X"]],"canon":{"/x":"//x"}})"_ba << u"/x"_s << u"invalidResponse"_s;
    QTest::newRow("unknown command") << R"({"pairs":[]})"_ba << u"/nope"_s << u"commandUnavailable"_s;
    // "/help" does not match the server's "/Help". It finds the client's own entry, which stays
    // because the names differ in case.
    QTest::newRow("alias target matched exactly")
        << R"({"pairs":[["/Help","H"]],"canon":{"/h":"/help"}})"_ba << u"/h"_s << u"help|"_s;
}

void SlashCommandsTest::resolving()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, input);
    QFETCH(QString, resolved);
    QCOMPARE(resolution(catalog(json), input), resolved);
}

// The query is trimmed and lower-cased, then matched as a prefix of the name. Text with white
// space left inside gives no suggestions, because an argument has been started.
void SlashCommandsTest::suggestions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("suggested");
    QTest::newRow("reload-mcp first") << u"/re"_s << QStringList{u"/reload-mcp"_s, u"/reset"_s, u"/restart"_s};
    QTest::newRow("query lower-cased and trimmed")
        << u" /RE\n"_s << QStringList{u"/reload-mcp"_s, u"/reset"_s, u"/restart"_s};
    QTest::newRow("trailing space trimmed") << u"/re "_s << QStringList{u"/reload-mcp"_s, u"/reset"_s, u"/restart"_s};
    QTest::newRow("space after the word") << u"/re x"_s << QStringList{};
    QTest::newRow("argument typed") << u"/reset now"_s << QStringList{};
    QTest::newRow("no slash") << u"re"_s << QStringList{};
    QTest::newRow("unavailable left out") << u"/c"_s << QStringList{};
    // "/reload-mcp" leads although "/help", "/model" and "/new" sort before it, so its place is a
    // special rule. The rest are sorted by name, and "/clear" is missing because it is
    // unavailable.
    QTest::newRow("everything available")
        << u"/"_s
        << QStringList{u"/reload-mcp"_s, u"/help"_s, u"/model"_s, u"/new"_s, u"/reset"_s, u"/restart"_s, u"/status"_s};
    QTest::newRow("whole name") << u"/help"_s << QStringList{u"/help"_s};
}

void SlashCommandsTest::suggestions()
{
    QFETCH(QString, text);
    QFETCH(QStringList, suggested);
    const auto read = catalog(
        R"({"pairs":[["/status","S"],["/reset","R"],["/clear","C"],["/reload-mcp","M"],["/restart","Server R"]]})");
    QCOMPARE(names(read.suggestions(text)), suggested);
}

void SlashCommandsTest::suggestionsInCodePointOrder()
{
    // U+FF5E comes before U+1F600 by code point, after it by UTF-16 unit. NFC turns "e" and a
    // combining acute into U+00E9, after "f"; canonically equal names keep the catalog's order.
    const auto read = catalog(R"({"pairs":[
        ["/\ud83d\ude00","emoji"], ["/\uff5e","tilde"], ["/\u00e9","composed"], ["/e\u0301","decomposed"],
        ["/f","f"], ["/reload-mcp","M"]]})");
    // U+1F600 is stored in UTF-16 as D83D DE00, and D83D is below FF5E, so a plain QString
    // comparison would swap the last two names. The emoji also comes first in the catalog, which
    // shows that the server's order is not simply kept.
    const QStringList expected{u"/reload-mcp"_s, u"/f"_s, u"/help"_s, u"/model"_s, u"/new"_s, u"/restart"_s,
        u"/\u00e9"_s, u"/e\u0301"_s, u"/\uff5e"_s, u"/\U0001F600"_s};
    QCOMPARE(names(read.suggestions(u"/"_s)), expected);
}

void SlashCommandsTest::results_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::newRow("untyped output") << R"({"output":"Tools: 3"})"_ba << u"output «Tools: 3»"_s;
    QTest::newRow("output as a number") << R"({"output":3})"_ba << u"uncertain"_s;
    QTest::newRow("no output") << R"({"warning":"w"})"_ba << u"uncertain"_s;
    // A type that is not a string counts as missing, so the reply is read as plain output.
    QTest::newRow("type not a string reads the output") << R"({"type":7,"output":"x"})"_ba << u"output «x»"_s;
    QTest::newRow("exec, warning alone") << R"({"type":"exec","output":"","warning":"Careful"})"_ba
                                         << u"output «Careful»"_s;
    // Output and warning are joined by a blank line. When one of them is empty, no separator is
    // added, as the row above shows.
    QTest::newRow("plugin, output and warning")
        << R"({"type":"plugin","output":"Done","warning":"Careful"})"_ba << u"output «Done\n\nCareful»"_s;
    // Empty output is still a confirmed result. It is the missing or non-string output that makes
    // a reply uncertain.
    QTest::newRow("exec, both empty") << R"({"type":"exec","output":"","warning":""})"_ba << u"output «»"_s;
    QTest::newRow("warning not a string") << R"({"output":"Done","warning":1})"_ba << u"output «Done»"_s;
    QTest::newRow("send") << R"({"type":"send","message":"Hello","display":"Hi","notice":"n"})"_ba
                          << u"send «Hello» display «Hi» notice «n»"_s;
    // An empty display falls back to the message, but an empty notice is kept as it is. The text
    // form writes an absent notice as "-", so the two can be told apart.
    QTest::newRow("send, empty display, empty notice")
        << R"({"type":"send","message":"Hello","display":"","notice":""})"_ba
        << u"send «Hello» display «Hello» notice «»"_s;
    QTest::newRow("send, no display, notice not a string")
        << R"({"type":"send","message":"Hello","notice":2})"_ba << u"send «Hello» display «Hello» notice -"_s;
    QTest::newRow("send, empty message") << R"({"type":"send","message":""})"_ba << u"uncertain"_s;
    QTest::newRow("send, message not a string") << R"({"type":"send","message":["x"]})"_ba << u"uncertain"_s;
    QTest::newRow("skill") << R"({"type":"skill","message":"Run skill","display":"/skill x"})"_ba
                           << u"send «Run skill» display «/skill x» notice -"_s;
    // Unlike "send", a skill has no fallback to its message: without a non-empty display the reply
    // is uncertain.
    QTest::newRow("skill without display") << R"({"type":"skill","message":"Run skill"})"_ba << u"uncertain"_s;
    QTest::newRow("skill with empty display") << R"({"type":"skill","message":"m","display":""})"_ba << u"uncertain"_s;
    QTest::newRow("prefill") << R"({"type":"prefill","message":"Draft","notice":"Edit first"})"_ba
                             << u"prefill «Draft» notice «Edit first»"_s;
    QTest::newRow("prefill without notice")
        << R"({"type":"prefill","message":"Draft","output":"x"})"_ba << u"prefill «Draft» notice -"_s;
    // A readable alias object still counts as uncertain here, since this parser yields no result
    // for it.
    QTest::newRow("alias") << R"({"type":"alias","target":"/help"})"_ba << u"uncertain"_s;
    QTest::newRow("type in capitals") << R"({"type":"Send","message":"Hello"})"_ba << u"uncertain"_s;
    QTest::newRow("array") << R"([{"output":"x"}])"_ba << u"uncertain"_s;
    QTest::newRow("string") << R"("output")"_ba << u"uncertain"_s;
    QTest::newRow("empty object") << "{}"_ba << u"uncertain"_s;
    QTest::newRow("null") << "null"_ba << u"uncertain"_s;
}

void SlashCommandsTest::results()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    QCOMPARE(described(JSONValue::parse(reply)), result);
}

// Creates a main function with a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(SlashCommandsTest)
#include "tst_slashcommands.moc"
