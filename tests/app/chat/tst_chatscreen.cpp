// The chat screen against voderi-sim, driven by objectName: sending and streaming into the
// transcript page, the editor's keys and growth, the composer's buttons and drops, slash commands,
// the model picker, pending requests, the native rows with their hand-off cards, and texts that
// read in a light and a dark palette. Any QML warning fails.
#include "ChatScreenFixture.h"
#include "DesktopPalette.h"
#include "QuickTestSupport.h"
#include "bots/BotAppearanceStore.h"
#include "conversation/Conversation.h"
#include "gateway/SimGatewayConnection.h"
#include "model/AgentWorkspace.h"
#include "model/ProfileListModel.h"
#include "model/ServerWorkspace.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Reasoning, a tool and the start of the reply, then an approval that holds the turn.
const QByteArray streamsWithTools = R"({"steps":[
    {"event":{"type":"thinking.delta","payload":{"text":"Let me look at the files"}}},
    {"delay":20,"event":{"type":"tool.start","payload":{"name":"terminal","id":"t1","preview":"ls","args":{"cmd":"ls"}}}},
    {"delay":20,"event":{"type":"tool.complete","payload":{"name":"terminal","id":"t1","result":"a.txt"}}},
    {"delay":20,"event":{"type":"message.delta","payload":{"text":"There is "}}},
    {"approval":{"command":"cat a.txt","description":"Read the file","choices":["once","deny"]}},
    {"delay":20,"event":{"type":"message.delta","payload":{"text":"**one** file."}}},
    {"delay":20,"event":{"type":"message.complete","payload":{"text":"There is **one** file."}}}]})";

// The text an item shows, without the marks that isolate a server's text; a message's text is shown
// in pieces, a plain label's in its plainText.
QString text(QQuickItem *item)
{
    // A missing item reads as an empty text, so a comparison with some expected words fails in the
    // test's output instead of crashing on a null pointer.
    if (!item)
        return {};
    // An item without a chunks property gives an invalid QVariant here and falls through to the
    // label branch. The pieces are joined with nothing between them, so they must carry their own
    // spaces and line breaks.
    const QVariant chunks = item->property("chunks");
    if (chunks.isValid())
        return chunks.toStringList().join(QString());
    const QString plainText = item->property("plainText").toString();
    QString shown = plainText.isEmpty() ? item->property("text").toString() : plainText;
    return shown.remove(QChar(0x2068)).remove(QChar(0x2069));
}

// The plain text a reply text view shows, its Markdown formatted away: the text of its pieces.
QString replyText(QQuickItem *reply)
{
    if (!reply)
        return {};
    QString text;
    // Walks the visual children depth first and joins what it finds in that order, with no
    // separator. A child without a textDocument property converts to a null pointer and adds no
    // text of its own, but its children are still searched.
    for (QQuickItem *child : reply->childItems()) {
        if (const auto *document = child->property("textDocument").value<QQuickTextDocument *>())
            text += document->textDocument()->toPlainText();
        text += replyText(child);
    }
    return text;
}

// The page's rows as "kind" or "kind/role", with "*" for a streaming one.
const QString pageRows
    = u"[...document.querySelectorAll('#rows li.row')].map(row => row.classList[1] + (row.classList.contains('message') ? '/' + [...row.classList].find(c => c.startsWith('role-')).slice(5) : '') + (row.classList.contains('streaming') ? '*' : '')).join(' ')"_s;
// Matches while an assistant's message is the last row, and finds nothing if an activity or user
// row follows it. The tests append to this expression, for example ".textContent.trim()", so it
// must stay a single expression without a closing semicolon.
const QString pageReply = u"document.querySelector('#rows li.row.role-assistant:last-child .text')"_s;

// Counts a missing item as disabled, so a test can ask before the item is created. QQuickItem's
// enabled state includes that of its ancestors: a button inside a disabled parent is disabled here
// too.
bool isEnabled(QQuickItem *item)
{
    return item && item->isEnabled();
}

// Holds the turn until the user answers.
QByteArray approvalScenario(const QStringList &choices)
{
    // The choices pass through a JSON array so that they are quoted and escaped: once and deny
    // become ["once","deny"], which takes the place of %1. The template holds no other percent
    // sign, which arg() could mistake for a place marker.
    JSONArray offered;
    for (const QString &choice : choices)
        offered.append(choice);
    const QString steps = uR"({"steps":[{"approval":{"command":"make","description":"Build it","choices":%1}},
        {"event":{"type":"message.complete","payload":{"text":"ok"}}}]})"_s;
    return steps.arg(QString::fromUtf8(JSONValue(offered).toJson())).toUtf8();
}

// A message to the agent "@coder", held by an approval with an empty command.
const QByteArray asksCoder = R"({"steps":[
    {"event":{"type":"tool.start","payload":{"name":"message_agent","id":"h1","preview":"Please review",
        "args":{"target":"@coder","message":"Please review"}}}},
    {"approval":{"command":"","description":"Hold","choices":["once"]}},
    {"event":{"type":"message.complete","payload":{"text":"ok"}}}]})";

// The request for the secret is the first step, so the input card appears before any reply text.
// "Stored it" comes after it in the list.
const QByteArray asksForASecret = R"({"steps":[
    {"secret":{"env_var":"API_KEY","prompt":"Your API key"}},
    {"event":{"type":"message.complete","payload":{"text":"Stored it"}}}]})";

// The results the turn's connection received for the server's request of that id.
QList<JSONValue> answersTo(ChatScreenFixture &screen, const QString &id)
{
    // Looks in the newest connection, so it has to be called once a turn has opened one:
    // constLast() needs a list that is not empty.
    QList<JSONValue> answers;
    for (const JSONValue &message : screen.app.sim.sim->gateway().connections().constLast()->messages()) {
        // In JSON-RPC both sides choose ids for their own requests, so the same id can also stand
        // on a request of the app's. A message with a method is such a request; one without is the
        // answer to the server.
        if (message[u"id"].string() == id && !message.object().contains(u"method"))
            answers.append(message[u"result"]);
    }
    return answers;
}

// Sends a prompt and waits until the agent asks for a secret.
bool waitForASecret(ChatScreenFixture &screen)
{
    // The scenario is set before the prompt goes out, since the submit below is what plays it.
    // Draft and submit go straight to the conversation, past the editor and its keys. The result
    // is false when the screen does not come up or the input field does not show in time.
    screen.playForEveryPrompt(asksForASecret);
    if (!screen.showObserved())
        return false;
    screen.conversation->setDraft(u"Set up the key"_s);
    screen.conversation->submit();
    return spinUntil([&] { return screen.isShown(u"chat.secureInput.value"_s); });
}

// WCAG's relative luminance of an opaque colour.
double luminance(const QColor &color)
{
    // Turns a gamma-encoded sRGB channel into linear light: a straight line near black, a power
    // curve above it. A channel of 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214, so middle
    // grey is much darker than half of white.
    const auto channel
        = [](double value) { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    // The three weights add up to 1, so white has a luminance of 1 and black of 0.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The contrast ratio (1 to 21) of a text colour, drawn with its alpha over the background.
double contrast(const QColor &text, const QColor &background)
{
    // A half-transparent text has less contrast than its colour value suggests, so the colour is
    // first mixed with the background. Black with alpha 0.5 over white is drawn as 0.5 grey,
    // luminance 0.214, and reads at 1.05 / 0.264, about 4 to 1 instead of 21 to 1.
    const double alpha = text.alphaF();
    const QColor drawn = QColor::fromRgbF(float(alpha * text.redF() + (1 - alpha) * background.redF()),
        float(alpha * text.greenF() + (1 - alpha) * background.greenF()),
        float(alpha * text.blueF() + (1 - alpha) * background.blueF()));
    // Sorting the two by luminance gives the same ratio for dark text on light and light text on
    // dark, never below 1. The 0.05 in both terms keeps the division defined for black: white
    // against black is 1.05 / 0.05 = 21.
    const double lighter = std::max(luminance(drawn), luminance(background));
    const double darker = std::min(luminance(drawn), luminance(background));
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace

// Runs its private slots as tests, in the order of declaration. A test builds its own
// ChatScreenFixture on the stack, so the simulator, conversation and window of one test are gone
// before the next begins. A scenario or simulator data is set first, then the screen is shown,
// then keys, clicks or the conversation drive it. What the app does asynchronously is awaited with
// spinUntil or waitForPage; a plain check after such a wait relies on that wait having settled it.
class ChatScreenTest : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it constructs the application object. QtWebEngineQuick has
    // to be initialized that early; a call from initTestCase would come too late.
    static void initMain() { QtWebEngineQuick::initialize(); }

private Q_SLOTS:
    // The style must be chosen before the first QML that imports Qt Quick Controls is loaded, so
    // it is set once here, ahead of any fixture. With a fixed style the controls' sizes do not
    // follow the desktop the tests run on.
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }
    // Runs before each test function and each data row. QTest drops the patterns of failOnWarning
    // when a test function ends, so one call in initTestCase would not cover them all.
    void init()
    {
        // Any warning fails, but a gateway socket written to while the window's deactivation
        // closes it, which the network layer reports in passing, and the notices of QtWebEngine's
        // QML import.
        QTest::failOnWarning(
            QRegularExpression(u"^(?!QNativeSocketEngine::write\\(\\) was not called)(?!.*is neither a QObject).*"_s));
    }
    // Runs after each test function and data row, also when the body stopped at a failed check, so
    // warnings that come up late in a test still count against that test.
    void cleanup() { QCOMPARE(QuickTestSupport::takeWarnings(), QStringList()); }

    void returnSendsAndModifiersBreakLines();
    void editorGrowsAndResetClearsUndo();
    void dropsAndChips();
    void suggestionsUntilAnArgument();
    void restartAsksWithADestructiveButton();
    void confirmationPendingBeforeTheScreenShows();
    void commandActionsWithoutAnAppModel();
    void commandOutputNoticeAndSheet();
    void modelSearchAndConfirmation();
    void approvalButtonsFollowTheChoices_data();
    void approvalButtonsFollowTheChoices();
    void secretSubmittedOverHttpAfterConsent();
    void secretClearedOnDeactivationAndSkipped();
    void nativeRowsDrawAStreamedTurn();
    void handoffCardNamesTheRecipient();
    void handoffNamesStayOnTheirCard_data();
    void handoffNamesStayOnTheirCard();
    void transcriptNamesTheHandoffRecipient();
    void botPickerMovesANewChat();
    void iconEditorAndBotSettingsFromTheOptions();
    void textsReadInTheDesktopPalette_data();
    void textsReadInTheDesktopPalette();
    void aFailedHistoryReadsNoticeCoversNoMessage();

    void sentMessageStreamsWithReasoningAndTools()
    {
        ChatScreenFixture screen;
        // The approval in the middle of this scenario is what makes the halfway state testable:
        // the turn stands still there until a button is clicked, however slow the machine is.
        screen.playForEveryPrompt(streamsWithTools);
        QVERIFY(screen.showObserved());
        QCOMPARE(text(screen.item(u"chat.title"_s)), u"First"_s);

        screen.type(u"What is here?"_s);
        QCOMPARE(screen.conversation->draft(), u"What is here?"_s);
        QVERIFY(screen.item(u"chat.send"_s)->isEnabled());
        screen.pressKey(Qt::Key_Return);
        // The message is counted as soon as the key is handled, while the editor empties a little
        // later through its binding; hence a direct comparison here and a wait on the next line.
        QCOMPARE(screen.conversation->sentMessageCount(), 1);
        QVERIFY(spinUntil([&] { return screen.composerText().isEmpty(); }));

        QVERIFY(spinUntil([&] { return screen.isShown(u"chat.stop"_s) && screen.isShown(u"chat.steer"_s); }));
        QCOMPARE(text(screen.item(u"chat.status.busy"_s)), u"Response in progress · Use Steer to add instructions"_s);

        // The turn waits for the approval; the transcript page shows the turn so far: the user's
        // message, its reasoning and finished tool, and the start of the streaming reply.
        QVERIFY(spinUntil([&] { return screen.isShown(u"chat.approval"_s); }));
        QVERIFY(screen.isShown(u"chat.approval.deny"_s));
        QVERIFY(screen.isShown(u"chat.approval.once"_s));
        QCOMPARE(text(screen.item(u"chat.approval.command"_s)), u"cat a.txt"_s);
        // Read with pageRows, the halfway page is a user message, one activity row that holds both
        // the reasoning and the tool, and an assistant message whose star says it is still
        // streaming. After the approval the same three rows are expected without the star.
        QVERIFY(screen.waitForPage(pageRows, u"message/user activity message/assistant*"_s));
        QVERIFY(screen.waitForPage(
            u"document.querySelector('#rows li.row.role-user .text').textContent"_s, u"What is here?"_s));
        QVERIFY(screen.waitForPage(
            u"document.querySelector('#rows .entry-reasoning').textContent"_s, u"Let me look at the files"_s));
        QVERIFY(screen.waitForPage(
            u"document.querySelector('#rows .entry.tool .entry-name').textContent"_s, u"terminal"_s));
        QVERIFY(screen.waitForPage(
            u"document.querySelector('#rows .entry.tool .entry-status').textContent"_s, u"Finished"_s));
        // The first piece of the reply is "There is " with a space at its end, so the text is
        // trimmed before it is compared.
        QVERIFY(screen.waitForPage(pageReply + u".textContent.trim()"_s, u"There is"_s));

        // Once answered, the rest streams in and the reply settles as formatted Markdown.
        screen.click(u"chat.approval.once"_s);
        QVERIFY(spinUntil([&] { return !screen.conversation->isBusy(); }));
        QVERIFY(!screen.isShown(u"chat.approval"_s));
        QVERIFY(screen.waitForPage(pageRows, u"message/user activity message/assistant"_s));
        QVERIFY(screen.waitForPage(pageReply + u".textContent.trim()"_s, u"There is one file."_s));
        QVERIFY(screen.waitForPage(pageReply + u".querySelector('strong').textContent"_s, u"one"_s));
        QVERIFY(!screen.isShown(u"chat.latest"_s));
        QVERIFY(screen.isShown(u"chat.send"_s));

        // The next poll reads the turn back from the server's history, which confirms it: its live
        // tool (with the preview "ls") gives way to the stored call and result, and the page still
        // shows the turn's reasoning and tool.
        screen.app.clock->advance(std::chrono::seconds(2));
        // The list of turns is read afresh on each pass, because a poll may replace its entries. A
        // turn's activity mixes reasoning with tools, so tool() is tested before it is
        // dereferenced. The live entry has the preview "ls"; an empty preview therefore shows that
        // the stored entry has taken its place.
        QVERIFY(spinUntil([&] {
            const QList<ChatTurn::Activity> &activity = screen.conversation->turns().constLast().activity;
            return std::any_of(activity.cbegin(), activity.cend(), [](const ChatTurn::Activity &entry) {
                return entry.tool() && entry.tool()->name == u"terminal" && entry.tool()->preview.isEmpty();
            });
        }));
        // The expectations from before the poll are repeated on purpose: replacing the live
        // entries with stored ones must not lose, double or reorder a row.
        QVERIFY(screen.waitForPage(pageRows, u"message/user activity message/assistant"_s));
        QVERIFY(screen.waitForPage(
            u"document.querySelector('#rows .entry-reasoning').textContent"_s, u"Let me look at the files"_s));
        QVERIFY(screen.waitForPage(
            u"document.querySelector('#rows .entry.tool .entry-name').textContent"_s, u"terminal"_s));
        QVERIFY(screen.waitForPage(
            u"document.querySelector('#rows .entry.tool .entry-status').textContent"_s, u"Finished"_s));
        QVERIFY(screen.waitForPage(pageReply + u".textContent.trim()"_s, u"There is one file."_s));
    }
};

void ChatScreenTest::returnSendsAndModifiersBreakLines()
{
    ChatScreenFixture screen;
    QVERIFY(screen.showObserved());
    screen.type(u"one"_s);
    // Shift+Return and Alt+Return insert a newline and leave the sent count at 0. The draft is
    // compared as well as the editor's text, since the draft is what gets sent.
    screen.pressKey(Qt::Key_Return, Qt::ShiftModifier);
    screen.type(u"two"_s);
    screen.pressKey(Qt::Key_Return, Qt::AltModifier);
    screen.type(u"three"_s);
    QCOMPARE(screen.composerText(), u"one\ntwo\nthree"_s);
    QCOMPARE(screen.conversation->draft(), u"one\ntwo\nthree"_s);
    QCOMPARE(screen.conversation->sentMessageCount(), 0);

    // An input method's composition owns Return.
    QQuickItem *composer = screen.item(u"chat.composer"_s);
    // A composition lives in preeditText and is not yet part of the composer's text. Return during
    // it belongs to the input method, which uses it to accept a candidate, so it must not send the
    // half-written message.
    QInputMethodEvent preedit(u"ka"_s, {});
    QCoreApplication::sendEvent(composer, &preedit);
    QCOMPARE(composer->property("preeditText").toString(), u"ka"_s);
    screen.pressKey(Qt::Key_Return);
    QCOMPARE(screen.conversation->sentMessageCount(), 0);
    // An event with no preedit and an empty commit string ends the composition without adding
    // text. Left open, it would keep hold of the Return presses tested below.
    QInputMethodEvent commit;
    commit.setCommitString(u""_s);
    QCoreApplication::sendEvent(composer, &commit);

    // Only white space: Return neither sends nor breaks the line.
    screen.conversation->setDraft(u"  "_s);
    QVERIFY(spinUntil([&] { return screen.composerText() == u"  "_s; }));
    QVERIFY(!isEnabled(screen.item(u"chat.send"_s)));
    screen.pressKey(Qt::Key_Return);
    QCOMPARE(screen.composerText(), u"  "_s);
    QCOMPARE(screen.conversation->sentMessageCount(), 0);

    // Ctrl+Return is the send button's shortcut; plain Return sends too.
    screen.type(u"go"_s);
    screen.pressKey(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(screen.conversation->sentMessageCount(), 1);
    // The second message has to start from an idle chat: while a reply runs the composer offers
    // Stop and Steer, and Return would not test a plain send.
    QVERIFY(spinUntil([&] { return !screen.conversation->isBusy(); }));
    screen.type(u"again"_s);
    screen.pressKey(Qt::Key_Return);
    QCOMPARE(screen.conversation->sentMessageCount(), 2);
}

void ChatScreenTest::editorGrowsAndResetClearsUndo()
{
    ChatScreenFixture screen;
    QVERIFY(screen.showObserved());
    // The composer is the text item inside a scroll view, and it is the scroll view that grows.
    // The search goes up the parents by C++ class name, because the view is not looked up by an
    // objectName; it ends with null, caught by the check below, if none is found.
    QQuickItem *editor = screen.item(u"chat.composer"_s)->parentItem();
    while (editor && !editor->inherits("QQuickScrollView"))
        editor = editor->parentItem();
    QVERIFY(editor);
    const qreal empty = editor->implicitHeight();
    screen.conversation->setDraft(u"1\n2\n3"_s);
    QVERIFY(spinUntil([&] { return editor->implicitHeight() > empty; }));
    // An empty editor is two lines high plus 12 pixels, from which the height of a line follows.
    // With an empty height of 46 a line is 17, so three lines need 3 * 17 + 12 = 63 and the upper
    // limit of eight lines is 148.
    const qreal line = (empty - 12) / 2;
    // The factor 1.0 turns qRound's int into a qreal, as QCOMPARE takes two values of the same
    // type.
    QCOMPARE(editor->implicitHeight(), qRound(3 * line + 12) * 1.0);
    QStringList twenty;
    for (int index = 0; index < 20; ++index)
        twenty.append(QString::number(index));
    screen.conversation->setDraft(twenty.join(u'\n'));
    // Twenty lines would need more than the limit, so the editor stops at eight; the rest is
    // reached by scrolling.
    QVERIFY(spinUntil([&] { return editor->implicitHeight() == 8 * line + 12; }));

    // Sending replaces the text for good: undo cannot bring back what was sent.
    screen.conversation->setDraft(QString());
    screen.type(u"sent"_s);
    QVERIFY(screen.item(u"chat.composer"_s)->property("canUndo").toBool());
    screen.pressKey(Qt::Key_Return);
    QVERIFY(spinUntil([&] { return screen.composerText().isEmpty(); }));
    QVERIFY(!screen.item(u"chat.composer"_s)->property("canUndo").toBool());
    screen.type(u"x"_s);
    // The first undo removes the "x". The second would reach back to "sent" if sending had left
    // its step in the history.
    screen.pressKey(Qt::Key_Z, Qt::ControlModifier);
    screen.pressKey(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(screen.composerText(), QString());
}

void ChatScreenTest::dropsAndChips()
{
    ChatScreenFixture screen;
    QVERIFY(screen.showObserved());
    // The importer is looked up as a plain object, and its method is called directly with the list
    // a drop would deliver: one map per entry, holding either a url, or data with its mimeType and
    // name. No drag has to be simulated.
    QObject *imports = QuickTestSupport::findObject(u"chat.composer.imports"_s);
    QVERIFY(imports);
    QTemporaryDir folder;
    QVariantList files;
    for (const QString &name : {u"notes.txt"_s, u"plan.md"_s}) {
        // The file object lives for one pass of the loop. Its destructor flushes and closes the
        // file, so the text is on disk before an import reads it.
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("text of " + name.toUtf8());
        files.append(QVariantMap{{u"url"_s, QUrl::fromLocalFile(file.fileName())}});
    }
    // More than ten files with the draft's are refused with the count message.
    QVariantList eleven;
    for (int index = 0; index < 11; ++index)
        eleven.append(files.constFirst());
    // Starts as true so that the false checked below must have come from the call.
    bool taken = true;
    QVERIFY(QMetaObject::invokeMethod(
        imports, "importDropped", Q_RETURN_ARG(bool, taken), Q_ARG(QVariantList, eleven), Q_ARG(bool, true)));
    QVERIFY(!taken);
    QCOMPARE(screen.conversation->error(), u"Attach up to 10 files, with a combined size of 20 MB."_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"errorAlert.ok"_s); }));
    screen.click(u"errorAlert.ok"_s);
    QVERIFY(spinUntil([&] { return !screen.conversation->error(); }));

    // A composer that takes no attachments refuses any drop.
    QVERIFY(QMetaObject::invokeMethod(
        imports, "importDropped", Q_RETURN_ARG(bool, taken), Q_ARG(QVariantList, files), Q_ARG(bool, false)));
    QVERIFY(!taken);

    QVERIFY(QMetaObject::invokeMethod(
        imports, "importDropped", Q_RETURN_ARG(bool, taken), Q_ARG(QVariantList, files), Q_ARG(bool, true)));
    // The return value says that the drop was accepted, not that it is done: the files are read
    // afterwards, so the attachments are awaited separately.
    QVERIFY(taken);
    QVERIFY(spinUntil([&] { return screen.conversation->attachments().size() == 2; }));
    QVERIFY(spinUntil([&] { return screen.isShown(u"attachment.remove.plan.md"_s); }));
    QCOMPARE(screen.conversation->attachments().constFirst().mimeType, u"text/plain"_s);
    // A chip opens the preview of the bytes the draft holds.
    screen.click(u"composer.attachment.preview.plan.md"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"attachment.preview.content.text"_s); }));
    QCOMPARE(
        QuickTestSupport::findObject(u"attachment.preview.title"_s)->property("plainText").toString(), u"plan.md"_s);
    screen.click(u"attachment.preview.done"_s);
    // Waits until the sheet no longer exists, not just until it is hidden, so that it cannot cover
    // the chips clicked next.
    QVERIFY(spinUntil([&] { return !QuickTestSupport::findObject(u"attachment.preview.sheet"_s); }));
    // Attachments block steering while a reply runs and send with no text.
    QVERIFY(isEnabled(screen.item(u"chat.send"_s)));
    screen.click(u"attachment.remove.notes.txt"_s);
    QVERIFY(spinUntil([&] { return screen.conversation->attachments().size() == 1; }));
    QCOMPARE(screen.conversation->attachments().constFirst().name, u"plan.md"_s);

    // A picture dragged out of a browser: web links, no file, and the image data, which is taken.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const QVariantList fromBrowser{QVariantMap{{u"url"_s, QUrl(u"https://example.org/cat.png"_s)}},
        QVariantMap{{u"data"_s, png}, {u"mimeType"_s, u"image/png"_s}, {u"name"_s, u"Image.png"_s}}};
    // The earlier import has to be over before the next drop, so that the result of this call and
    // the count that follows belong to the picture alone.
    QVERIFY(spinUntil([&] { return !imports->property("isImporting").toBool(); }));
    QVERIFY(QMetaObject::invokeMethod(
        imports, "importDropped", Q_RETURN_ARG(bool, taken), Q_ARG(QVariantList, fromBrowser), Q_ARG(bool, true)));
    QVERIFY(taken);
    // One attachment was left after the removal, and the drop has two entries. A total of two, the
    // last one named Image.png, shows that the image data was attached and the web link was passed
    // over.
    QVERIFY(spinUntil([&] { return screen.conversation->attachments().size() == 2; }));
    QCOMPARE(screen.conversation->attachments().constLast().name, u"Image.png"_s);
    // Web links alone are nothing to attach.
    const QVariantList linksOnly{QVariantMap{{u"url"_s, QUrl(u"https://example.org/"_s)}}};
    QVERIFY(QMetaObject::invokeMethod(
        imports, "importDropped", Q_RETURN_ARG(bool, taken), Q_ARG(QVariantList, linksOnly), Q_ARG(bool, true)));
    QVERIFY(!taken);
}

void ChatScreenTest::suggestionsUntilAnArgument()
{
    ChatScreenFixture screen;
    QVERIFY(screen.showObserved());
    screen.type(u"/"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.command.reload-mcp"_s); }));
    QVERIFY(screen.isShown(u"chat.runCommand"_s));
    // "/reload-mcp" heads the list.
    QObject *list = QuickTestSupport::findObject(u"chat.commandSuggestions.list"_s);
    QQuickItem *first = nullptr;
    // ListView's itemAtIndex gives null for a row it has not created, so the result is checked
    // before its objectName is read.
    QVERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0)));
    QVERIFY(first);
    QCOMPARE(first->objectName(), u"chat.command.reload-mcp"_s);
    QVERIFY(list->property("count").toInt() > 1);

    // Picking a suggestion writes the command with a space after it, ready for an argument. The
    // space alone keeps the suggestion visible; the first character of an argument hides the
    // command's row, while the surrounding suggestions panel stays.
    screen.click(u"chat.command.reload-mcp"_s);
    QCOMPARE(screen.conversation->draft(), u"/reload-mcp "_s);
    QVERIFY(spinUntil([&] { return screen.composerText() == u"/reload-mcp "_s; }));
    QVERIFY(screen.isShown(u"chat.command.reload-mcp"_s));
    screen.type(u"x"_s);
    QVERIFY(spinUntil([&] { return !screen.isShown(u"chat.command.reload-mcp"_s); }));
    QVERIFY(screen.isShown(u"chat.commandSuggestions"_s));
}

void ChatScreenTest::restartAsksWithADestructiveButton()
{
    ChatScreenFixture screen;
    QVERIFY(screen.showObserved());
    screen.type(u"/restart"_s);
    // Return on /restart does not run it but opens a confirmation. While that is pending the run
    // button is disabled, so the command cannot be started a second time behind the dialog.
    // Cancelling puts the command back into the draft and the editor for further editing.
    screen.pressKey(Qt::Key_Return);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.commandConfirmation.run"_s); }));
    QCOMPARE(text(screen.item(u"chat.commandConfirmation.title"_s)), u"Run /restart?"_s);
    QVERIFY(screen.item(u"chat.commandConfirmation.run"_s)->property("isDestructive").toBool());
    QVERIFY(!isEnabled(screen.item(u"chat.runCommand"_s)));
    screen.click(u"chat.commandConfirmation.cancel"_s);
    QVERIFY(spinUntil([&] { return !screen.isShown(u"chat.commandConfirmation.run"_s); }));
    QCOMPARE(screen.conversation->draft(), u"/restart"_s);
    QVERIFY(spinUntil([&] { return screen.composerText() == u"/restart"_s; }));
}

void ChatScreenTest::confirmationPendingBeforeTheScreenShows()
{
    ChatScreenFixture screen;
    // The conversation is opened through the model and stored in the fixture by hand, because the
    // confirmation has to be pending before any screen exists. A screen that reacted just to
    // changes would miss it.
    screen.app.model->openConversation(u"s1"_s, u"coder"_s);
    screen.conversation = screen.server->workspace(u"coder"_s)->selectedConversation();
    QVERIFY(screen.conversation);
    // Left pending on another screen of the chat.
    screen.conversation->setCommandConfirmation(CommandConfirmation{QUuid::createUuid(),
        *SlashCommand::parse(u"/restart"_s), u"/restart"_s, u"Restart it?"_s, screen.conversation->composerRevision()});
    QVERIFY(screen.showObserved());
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.commandConfirmation.run"_s); }));
    QCOMPARE(text(screen.item(u"chat.commandConfirmation.title"_s)), u"Run /restart?"_s);
    screen.click(u"chat.commandConfirmation.cancel"_s);
    QVERIFY(spinUntil([&] { return !screen.isShown(u"chat.commandConfirmation.run"_s); }));
    QVERIFY(!screen.conversation->commandConfirmation());
    // Nothing was typed in this test, so the text in the draft can have come from nowhere but the
    // cancelled confirmation.
    QCOMPARE(screen.conversation->draft(), u"/restart"_s);
}

void ChatScreenTest::commandActionsWithoutAnAppModel()
{
    ChatScreenFixture screen;
    screen.show(u"s1"_s, false);
    // Commands act on a session, so the test waits until the history has loaded and the chat is
    // ready before it types one.
    QVERIFY(spinUntil([&] { return screen.conversation->hasSessionActivity() && !screen.conversation->isLoading(); }));
    QVERIFY(!screen.isShown(u"chat.botPicker"_s));
    // The bot chat cannot start a new chat.
    screen.type(u"/new"_s);
    screen.pressKey(Qt::Key_Return);
    QVERIFY(spinUntil([&] { return screen.isShown(u"errorAlert.ok"_s); }));
    QCOMPARE(text(screen.item(u"errorAlert.message"_s)),
        u"Open this chat from Bots or Chats to start a new conversation."_s);
    // The refused action must be used up with the error. If it stayed set, the same request could
    // not be told from a new one.
    QVERIFY(!screen.conversation->commandAction());
    screen.click(u"errorAlert.ok"_s);
    // The model picker opens, and again after it was closed.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(spinUntil([&] { return !screen.conversation->isExecutingCommand(); }));
        screen.type(u"/model"_s);
        screen.pressKey(Qt::Key_Return);
        QVERIFY(spinUntil([&] { return screen.isShown(u"chat.modelPicker.done"_s); }));
        screen.click(u"chat.modelPicker.done"_s);
        QVERIFY(spinUntil([&] { return !screen.item(u"chat.modelPicker.done"_s); }));
    }
}

void ChatScreenTest::commandOutputNoticeAndSheet()
{
    ChatScreenFixture screen;
    QVERIFY(screen.showObserved());
    screen.type(u"/help"_s);
    screen.pressKey(Qt::Key_Return);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.commandOutput.view"_s); }));
    // The output is copied before the sheet opens, so the sheet's text is compared with what the
    // command returned and not with a later state.
    const QString output = screen.conversation->commandOutput()->text;
    screen.click(u"chat.commandOutput.view"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.commandOutputSheet.text"_s); }));
    QCOMPARE(text(screen.item(u"chat.commandOutputSheet.text"_s)), output);
    QVERIFY(!screen.isShown(u"chat.commandOutputSheet.prepared"_s));
    screen.click(u"chat.commandOutputSheet.done"_s);
    QVERIFY(spinUntil([&] { return !screen.item(u"chat.commandOutputSheet.done"_s); }));
    // The notice stays until it is dismissed.
    QVERIFY(screen.isShown(u"chat.commandOutput"_s));
    screen.click(u"chat.commandOutput.dismiss"_s);
    QVERIFY(spinUntil([&] { return !screen.conversation->commandOutput(); }));
    QVERIFY(!screen.isShown(u"chat.commandOutput"_s));
}

void ChatScreenTest::modelSearchAndConfirmation()
{
    ChatScreenFixture screen;
    // The providers go into the simulator before the screen connects, so its first read already
    // has them. Both offer a model named "small", which is why the option's objectName holds the
    // provider's slug as well as the model.
    SimData &data = screen.app.sim.sim->data();
    data.modelProviders = JSONValue::parse(R"([
        {"slug":"voderi","name":"Voderi","models":["small","large"]},
        {"slug":"other","name":"Other","models":["small"]}])")
                              .array();
    data.expensiveModels.insert(u"large"_s);
    QVERIFY(screen.showObserved());
    QVERIFY(spinUntil([&] { return isEnabled(screen.item(u"chat.model"_s)); }));
    screen.click(u"chat.model"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"model.option.voderi.large"_s); }));
    QVERIFY(screen.isShown(u"model.option.other.small"_s));

    QQuickItem *search = screen.item(u"chat.modelPicker.search"_s);
    search->forceActiveFocus();
    // The capitals show that the search ignores case. No model name contains "other", so the
    // option of that provider is kept by its provider's name. The other provider loses its option
    // here but keeps its heading.
    screen.keys(u"OTHER"_s);
    QVERIFY(spinUntil([&] { return !screen.item(u"model.option.voderi.large"_s); }));
    QVERIFY(screen.isShown(u"model.option.other.small"_s));
    QVERIFY(screen.isShown(u"model.provider.voderi"_s));
    // A text field emits textEdited for a user's typing, not for a text set from code. The signal
    // is therefore raised by hand, or the list would stay filtered by the old search.
    search->setProperty("text", QString());
    QMetaObject::invokeMethod(search, "textEdited");
    QVERIFY(spinUntil([&] { return screen.isShown(u"model.option.voderi.large"_s); }));

    // The server asks before an expensive model; "Change model" confirms and the sheet closes.
    screen.click(u"model.option.voderi.large"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.modelConfirmation.change"_s); }));
    screen.click(u"chat.modelConfirmation.change"_s);
    QVERIFY(spinUntil([&] { return screen.conversation->modelName() == u"large"_s; }));
    QVERIFY(spinUntil([&] { return !screen.item(u"chat.modelPicker.done"_s); }));
    QVERIFY(!screen.conversation->modelConfirmation());
}

void ChatScreenTest::approvalButtonsFollowTheChoices_data()
{
    // The two bool columns give the buttons expected for the offered choices. The last row offers
    // a choice that has neither button, and expects the card to show without them.
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<bool>("deny");
    QTest::addColumn<bool>("once");
    QTest::newRow("both") << QStringList{u"once"_s, u"deny"_s} << true << true;
    QTest::newRow("only deny") << QStringList{u"deny"_s} << true << false;
    QTest::newRow("neither") << QStringList{u"always"_s} << false << false;
}

void ChatScreenTest::approvalButtonsFollowTheChoices()
{
    QFETCH(QStringList, choices);
    ChatScreenFixture screen;
    screen.playForEveryPrompt(approvalScenario(choices));
    QVERIFY(screen.showObserved());
    screen.conversation->setDraft(u"Build"_s);
    screen.conversation->submit();
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.approval"_s); }));
    // QTEST compares the value with this row's column of that name, so one body serves all three
    // rows.
    QTEST(screen.isShown(u"chat.approval.deny"_s), "deny");
    QTEST(screen.isShown(u"chat.approval.once"_s), "once");
    QCOMPARE(text(screen.item(u"chat.approval.description"_s)), u"Build it"_s);
    // A row without the choice has no button to click; there the test ends with the turn still
    // held.
    if (choices.contains(u"deny"_s)) {
        screen.click(u"chat.approval.deny"_s);
        QVERIFY(spinUntil([&] { return !screen.isShown(u"chat.approval"_s); }));
    }
}

void ChatScreenTest::secretSubmittedOverHttpAfterConsent()
{
    ChatScreenFixture screen;
    QVERIFY(waitForASecret(screen));
    QQuickItem *field = screen.item(u"chat.secureInput.value"_s);
    QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
    QCOMPARE(text(screen.item(u"chat.secureInput.variable"_s)), u"API_KEY"_s);
    QVERIFY(screen.isShown(u"chat.secureInput.unencrypted"_s));
    QVERIFY(!isEnabled(screen.item(u"chat.secureInput.submit"_s)));

    field->forceActiveFocus();
    // The space at the end is deliberate: a secret has to reach the server exactly as typed, and
    // trimming it would show in the comparisons below.
    screen.keys(u"sk-1 "_s);
    // The id is taken while the request is still pending, since an answered request leaves the
    // list.
    const QString requestID = screen.conversation->secureInputs().constFirst().id;
    screen.click(u"chat.secureInput.submit"_s);
    // Plain HTTP: nothing goes before the user agrees.
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.secureInput.confirmUnencrypted.send"_s); }));
    QCOMPARE(text(field), u"sk-1 "_s);
    // The dialog may still be moving into place when the button first shows: click until it closes.
    QVERIFY(spinUntil([&] {
        if (screen.isShown(u"chat.secureInput.confirmUnencrypted.send"_s))
            screen.click(u"chat.secureInput.confirmUnencrypted.send"_s);
        return !answersTo(screen, requestID).isEmpty();
    }));
    // The loop above may click more than once, yet the server must have received the secret a
    // single time.
    QCOMPARE(answersTo(screen, requestID).size(), 1);
    QCOMPARE(answersTo(screen, requestID).constFirst()[u"value"].string(), u"sk-1 "_s);
    QVERIFY(spinUntil([&] { return !screen.isShown(u"chat.secureInput"_s); }));
}

void ChatScreenTest::secretClearedOnDeactivationAndSkipped()
{
    ChatScreenFixture screen;
    QVERIFY(waitForASecret(screen));
    QQuickItem *field = screen.item(u"chat.secureInput.value"_s);
    field->forceActiveFocus();
    screen.keys(u"hidden"_s);
    QCOMPARE(text(field), u"hidden"_s);

    // Another window takes the focus: the field empties and stays empty.
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(text(field), QString());
    screen.quickWindow()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(screen.quickWindow()));
    QCOMPARE(text(field), QString());

    // Skip sends the empty value, whatever was typed.
    field->forceActiveFocus();
    screen.keys(u"x"_s);
    const QString requestID = screen.conversation->secureInputs().constFirst().id;
    // Skipping may destroy the field along with its card, so it is held by a QPointer, which turns
    // null in that case. Either outcome is accepted: the field is gone or it is empty.
    QPointer<QQuickItem> skipped = field;
    screen.click(u"chat.secureInput.skip"_s);
    QVERIFY(!skipped || text(skipped).isEmpty());
    QVERIFY(spinUntil([&] { return !answersTo(screen, requestID).isEmpty(); }));
    // The loop before this line has seen an answer arrive, so the empty value is what was sent;
    // the typed "x" must not be in it.
    QCOMPARE(answersTo(screen, requestID).constFirst()[u"value"].string(), QString());
}

void ChatScreenTest::nativeRowsDrawAStreamedTurn()
{
    ChatScreenFixture screen;
    screen.playForEveryPrompt(streamsWithTools);
    // Shows the transcript as native rows instead of the web page, so the rows can be found by
    // objectName, which is made of a prefix and the id of the turn, tool or message.
    screen.showRows();
    screen.conversation->setDraft(u"What is here?"_s);
    screen.conversation->submit();

    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.approval"_s); }));
    const QString turnID = screen.conversation->turns().constLast().id;
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.reasoning."_s + turnID); }));
    // The activity starts folded. The toggle opens it, and the tool appears under "t1", the id the
    // scenario gave it.
    screen.click(u"chat.reasoning.toggle."_s + turnID);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.tool.t1"_s); }));
    QCOMPARE(text(screen.item(u"chat.tool.status.t1"_s)), u"Finished"_s);
    const QString replyID = screen.conversation->messages().constLast().id;
    QVERIFY(
        spinUntil([&] { return replyText(screen.item(u"chat.reply.text."_s + replyID)).startsWith(u"There is"_s); }));

    // The settled reply is formatted: its Markdown marks are gone from the text shown.
    screen.click(u"chat.approval.once"_s);
    QVERIFY(spinUntil([&] { return !screen.conversation->isBusy(); }));
    // The id is read again after the turn has settled, as the finished message need not have the
    // id of the streaming one.
    const QString finalID = screen.conversation->messages().constLast().id;
    QVERIFY(
        spinUntil([&] { return replyText(screen.item(u"chat.reply.text."_s + finalID)) == u"There is one file."_s; }));
}

void ChatScreenTest::handoffCardNamesTheRecipient()
{
    ChatScreenFixture screen;
    screen.playForEveryPrompt(asksCoder);
    screen.showRows();
    screen.conversation->setDraft(u"Ask coder"_s);
    screen.conversation->submit();
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.handoff.target.h1"_s); }));
    // Both ends read "Coder": the chat belongs to that bot, and the scenario addresses the handle
    // "@coder", which the card replaces with the bot's name. The message itself stays folded until
    // the toggle is clicked.
    QCOMPARE(text(screen.item(u"chat.handoff.target.h1"_s)), u"Coder"_s);
    QCOMPARE(text(screen.item(u"chat.handoff.source.h1"_s)), u"Coder"_s);
    QVERIFY(!screen.isShown(u"chat.handoff.details.h1"_s));
    screen.click(u"chat.handoff.toggle.h1"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.handoff.details.h1"_s); }));
    // An empty command leaves the approval card without its command line.
    QVERIFY(!screen.isShown(u"chat.approval.command"_s));
}

// A long agent name on either side of a hand-off stays on one line inside the card's rounded
// background, cut with an ellipsis, and leaves the other name and the status their room.
void ChatScreenTest::handoffNamesStayOnTheirCard_data()
{
    // An outgoing hand-off is a tool call and takes the tool's id, h1; an incoming one is a user's
    // message and takes the message's id, m-in. The id completes the objectNames searched for.
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<QString>("id");
    QTest::newRow("outgoing to a long name") << false << u"h1"_s;
    QTest::newRow("incoming from a long name") << true << u"m-in"_s;
}

void ChatScreenTest::handoffNamesStayOnTheirCard()
{
    QFETCH(bool, incoming);
    QFETCH(QString, id);
    // The phrase has 65 characters, so seven copies make a name of 455, too long for any card
    // here. Its tags and ampersand must be shown as they are: a label that read them as rich text
    // would lose them.
    QString name;
    while (name.size() < 400)
        name += u"Release <b>coordinator</b> for the northern migration & rollback "_s;
    ChatScreenFixture screen;
    if (incoming) {
        // An incoming hand-off is recognized by the wording of a stored user message. It is added
        // to the session before the rows are shown, so the first read of the history contains it.
        screen.app.sim.sim->data().session(u"s1"_s)->messages.append(JSONObject{{u"id"_s, id}, {u"role"_s, u"user"_s},
            {u"content"_s, u"Message from agent '%1': Please review"_s.arg(name)}});
        screen.showRows();
    } else {
        QByteArray scenario = asksCoder;
        // Works on a copy, so the shared scenario stays as it was. The quotes are part of the text
        // replaced because toJson() writes its own, along with the escapes the name needs.
        scenario.replace("\"@coder\"", JSONValue(name).toJson());
        screen.playForEveryPrompt(scenario);
        screen.showRows();
        screen.conversation->setDraft(u"Ask coder"_s);
        screen.conversation->submit();
    }
    const QString card = u"chat.handoff."_s + id;
    QVERIFY(spinUntil([&] { return screen.isShown(card); }));
    const QQuickItem *cardItem = screen.item(card);
    // Card and labels have different parents, so their rectangles are compared in scene
    // coordinates.
    const QRectF cardBounds = cardItem->mapRectToScene(QRectF(0, 0, cardItem->width(), cardItem->height()));
    QVERIFY(cardBounds.right() <= screen.quickWindow()->width());
    // A null rectangle intersects nothing, so the first label passes the overlap check; the second
    // is tested against the first.
    QRectF previous;
    for (const QString &end : {u"source"_s, u"target"_s}) {
        QQuickItem *label = screen.item(u"chat.handoff.%1.%2"_s.arg(end, id));
        QVERIFY(label && label->isVisible());
        const QRectF bounds = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
        // The labels must keep 12 pixels from the left and right edges of the card, so that a long
        // name does not run into its padding.
        QVERIFY2(cardBounds.adjusted(12, 0, -12, 0).contains(bounds), qPrintable(end));
        QVERIFY2(!bounds.intersects(previous), qPrintable(end));
        QCOMPARE(label->property("lineCount").toInt(), 1);
        // Works for both directions: the label that holds the long name must be cut, and the one
        // that holds the short name must be shown whole.
        QCOMPARE(label->property("truncated").toBool(), label->property("plainText").toString() == name);
        QVERIFY(label->width() >= 24);
        previous = bounds;
    }
}

void ChatScreenTest::transcriptNamesTheHandoffRecipient()
{
    ChatScreenFixture screen;
    screen.playForEveryPrompt(asksCoder);
    QVERIFY(screen.showObserved());
    screen.conversation->setDraft(u"Ask coder"_s);
    screen.conversation->submit();
    // The recipient's handle is named from the server's bots.
    QVERIFY(screen.waitForPage(
        u"document.querySelector('#rows li.row.handoff summary').textContent"_s, u"Coder → Coder"_s));
    // textContent includes text that is folded away, so the detail can be read without opening it.
    QVERIFY(screen.evaluate(u"document.querySelector('#rows li.row.handoff .handoff-detail').textContent"_s)
                .toString()
                .contains(u"Please review"_s));
}

void ChatScreenTest::botPickerMovesANewChat()
{
    ChatScreenFixture screen;
    screen.showNewChat();
    QVERIFY(spinUntil([&] { return screen.conversation->hasSessionActivity(); }));
    QCOMPARE(text(screen.item(u"chat.title"_s)), u"Coder"_s);
    QVERIFY(screen.isShown(u"chat.welcome"_s));
    QVERIFY(screen.isShown(u"chat.botPicker"_s));
    screen.type(u"Draft for writer"_s);
    screen.click(u"chat.botPicker"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.botPicker.writer"_s); }));
    // The entry of the bot the chat already belongs to is disabled, as there is nowhere to move.
    QVERIFY(!isEnabled(screen.item(u"chat.botPicker.coder"_s)));
    screen.click(u"chat.botPicker.writer"_s);
    AgentWorkspace *writer = screen.server->workspace(u"writer"_s);
    // The writer's workspace has no conversation until the move creates one. The draft must then
    // be found there and be gone from the old chat: it is moved, not copied.
    QVERIFY(spinUntil([&] { return writer->selectedConversation() != nullptr; }));
    QCOMPARE(writer->selectedConversation()->draft(), u"Draft for writer"_s);
    QVERIFY(screen.conversation->draft().isEmpty());
}

// The options menu opens the bot's icon editor (loaded, Save offered) and its settings (name,
// profile id, icon and access links), but not for a bot the server does not list.
void ChatScreenTest::iconEditorAndBotSettingsFromTheOptions()
{
    ChatScreenFixture screen;
    screen.show();
    screen.click(u"chat.options"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.customizeIcon"_s); }));
    screen.click(u"chat.customizeIcon"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"botIcon.save"_s); }));
    QCOMPARE(screen.item(u"botIcon.name"_s)->property("plainText").toString(), u"Coder"_s);
    QVERIFY(isEnabled(screen.item(u"botIcon.save"_s)));
    // The style is changed so that saving has a visible effect: the appearance store is read after
    // the editor has closed and must hold the symbol style.
    screen.click(u"botIcon.style.symbol"_s);
    QVERIFY(isEnabled(screen.item(u"botIcon.save"_s)));
    screen.click(u"botIcon.save"_s);
    QVERIFY(spinUntil([&] { return !screen.item(u"botIcon.editor"_s); }));
    QCOMPARE(screen.server->appearances()->appearance(u"coder"_s).style, BotIconStyle::symbol);

    screen.click(u"chat.options"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.botSettings"_s); }));
    screen.click(u"chat.botSettings"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"bot.settings.name"_s); }));
    QCOMPARE(text(screen.item(u"bot.settings.name.value"_s)), u"Coder"_s);
    QCOMPARE(text(screen.item(u"bot.settings.profile.value"_s)), u"coder"_s);
    QVERIFY(screen.isShown(u"bot.settings.icon"_s));
    QVERIFY(screen.isShown(u"bot.settings.plugins"_s));
    QVERIFY(screen.isShown(u"bot.settings.mcp"_s));
    QVERIFY(screen.isShown(u"bot.settings.skills"_s));
    screen.click(u"bot.settings.done"_s);
    QVERIFY(spinUntil([&] { return !screen.item(u"bot.settings"_s); }));

    // A bot the server no longer lists has no settings to show.
    ProfileListModel *profiles = screen.server->profileList();
    const auto coder = std::find_if(profiles->values().cbegin(), profiles->values().cend(),
        [](const AgentProfile &profile) { return profile.id == u"coder"_s; });
    QVERIFY(coder != profiles->values().cend());
    // The model removes by row, so the iterator is turned into its distance from the start. The
    // app's list changes without any message from the server.
    profiles->remove(coder - profiles->values().cbegin());
    screen.click(u"chat.options"_s);
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.botSettings"_s); }));
    screen.click(u"chat.botSettings"_s);
    // There is no event to wait for when something must not happen. The queue is emptied first, so
    // that a sheet opened by the click would exist by the time it is looked for.
    drainEvents();
    QVERIFY(!screen.item(u"bot.settings"_s));
}

void ChatScreenTest::textsReadInTheDesktopPalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("objectName");
    // Secondary texts and the placeholder are muted on purpose, but still read.
    QTest::addColumn<double>("minimum");
    // Makes eight rows, four texts in two schemes, with names such as "dark title". The title
    // needs 4.5, the ratio WCAG asks for normal text, and the muted texts less.
    for (const bool dark : {false, true}) {
        const char *scheme = dark ? "dark" : "light";
        QTest::addRow("%s title", scheme) << dark << u"chat.title"_s << 4.5;
        QTest::addRow("%s subtitle", scheme) << dark << u"chat.subtitle"_s << 3.0;
        QTest::addRow("%s status", scheme) << dark << u"chat.status.busy"_s << 3.0;
        QTest::addRow("%s placeholder", scheme) << dark << u"chat.composer.placeholder"_s << 2.0;
    }
}

void ChatScreenTest::textsReadInTheDesktopPalette()
{
    QFETCH(bool, dark);
    QFETCH(QString, objectName);
    QFETCH(double, minimum);
    // Declared before the fixture so that the palette is in place when the items are created, and
    // is taken down after the screen is gone, since locals are destroyed in reverse order.
    const DesktopPalette desktop(dark);
    ChatScreenFixture screen;
    screen.show();
    // The texts stand on the window's canvas, which takes the palette of the items around it.
    const QQuickItem *canvas = screen.item(u"chat.canvas"_s);
    QVERIFY(canvas);
    const QColor background = canvas->property("color").value<QColor>();
    // Checks the setup itself: a dark palette must give a dark canvas and a light one a light
    // canvas. Without it, a palette that was not applied would have the same colours measured
    // twice.
    QCOMPARE(luminance(background) < 0.2, dark);
    // No turn runs here, so the busy status need not be visible; its item exists and its colour
    // can be read. The local name hides the text() helper in this function.
    const QQuickItem *text = screen.item(objectName);
    QVERIFY(text);
    const QColor color = text->property("color").value<QColor>();
    QVERIFY2(contrast(color, background) >= minimum,
        qPrintable(
            u"%1 on %2: %3"_s.arg(color.name(QColor::HexArgb), background.name()).arg(contrast(color, background))));
}

// Expands to main(), which runs initMain, creates the application and then the tests. The function
// defined after it is declared as a slot in the class, so it runs with the others.
QTEST_MAIN(ChatScreenTest)
// The notice of a history read that failed over a chat with messages takes its own room above
// the transcript, which gets the room back once a read succeeds.
void ChatScreenTest::aFailedHistoryReadsNoticeCoversNoMessage()
{
    ChatScreenFixture screen;
    SimServer &sim = *screen.app.sim.sim;
    sim.data().session(u"s1"_s)->messages
        = JSONArray{JSONObject{{u"id"_s, u"m0"_s}, {u"role"_s, u"user"_s}, {u"content"_s, u"Where were we?"_s}},
            JSONObject{{u"id"_s, u"m1"_s}, {u"role"_s, u"assistant"_s}, {u"content"_s, u"At the start."_s}}};
    QVERIFY(screen.showObserved());
    QQuickItem *page = screen.item(u"chat.transcript.web"_s);
    QQuickItem *banner = screen.item(u"chat.history.banner"_s);
    // The banner's item exists from the start and is merely not shown, so its pointer can be taken
    // once and used through the whole test.
    QVERIFY(page && banner);
    const auto top = [](QQuickItem *item) { return item->mapToScene(QPointF(0, 0)).y(); };
    const auto bottom = [&](QQuickItem *item) { return top(item) + item->height(); };
    // The undisturbed position is kept as the reference for both halves: the banner has to fit
    // below it, and the page has to return to it.
    const qreal pageTop = top(page);

    // The server is gone: every read of the history ends with its connection closed unanswered,
    // and the next poll (2 s on) fails.
    sim.injectFault(SimFault::drop(), 1000, u"api/sessions/s1/messages"_s, "GET");
    // The wait is for a poll to come round and fail, so it gets a longer limit than the default.
    QVERIFY(spinUntil([&] { return screen.isShown(u"chat.history.banner"_s); }, std::chrono::seconds(30)));
    // First the page has to begin at or below the banner's lower edge, so no message is covered.
    // Then the banner must not begin above the page's old top, which shows that its room was taken
    // from the transcript and not from what stands above it.
    QVERIFY(spinUntil([&] { return top(page) >= bottom(banner); }));
    QVERIFY(top(banner) >= pageTop);

    // Back again: the next poll (4 s on) reads the history, and the transcript takes the room back.
    sim.clearFaults();
    QVERIFY(spinUntil([&] { return !screen.isShown(u"chat.history.banner"_s); }, std::chrono::seconds(30)));
    // The positions are fractions computed by the layout, so they are compared with a tolerance.
    // The wait allows the layout to settle after the banner has gone.
    QVERIFY(spinUntil([&] { return qFuzzyCompare(top(page), pageTop); }));
}

#include "tst_chatscreen.moc"
