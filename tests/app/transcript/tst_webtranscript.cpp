/*
 * Runs the transcript page in a real QtWebEngine view and checks what it draws and what comes back
 * from it to the application. A test puts rows into a fake source, calls load() to bring up a QML
 * harness around the view, and looks into the page by evaluating JavaScript there. Later changes
 * are made by setting the source's fields and then calling publish(), which carries them to the
 * page. The page takes in and draws rows over several frames, so tests wait for a state with
 * waitFor() or spinUntil() before comparing. Source, engine and recorded links are members, set up
 * and torn down around each test.
 */
#include "FakeTranscriptSource.h"
#include "HarnessPage.h"
#include "MarkdownReference.h"
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "TestClock.h"
#include "TestFiles.h"
#include "TranscriptTestRows.h"
#include "WebPageScript.h"
#include "design/SymbolImageProvider.h"
#include "transcript/TranscriptRowBuilder.h"
#include "transcript/WebTranscriptCoordinator.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace TranscriptTestRows;

// Receives the links the transcript opens outside the application.
class LinkRecorder : public QObject
{
    Q_OBJECT

public:
    // In the order of arrival; cleanup() empties it, so a test sees its own links only.
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices calls this by its name, "open", with the URL as the one argument. Renaming
    // it or taking it out of the slots would break the handlers that init() registers.
    void open(const QUrl &url) { opened.append(url); }
};

class WebTranscriptTest : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, which is when
    // QtWebEngineQuick has to be initialised.
    static void initMain() { QtWebEngineQuick::initialize(); }

private Q_SLOTS:
    void init();
    void cleanup();
    void readyPageShowsTheRows();
    void hostileMessagesShowAsTextAndRunNothing_data();
    void hostileMessagesShowAsTextAndRunNothing();
    void streamingRestDrawsAsTheSettledText();
    void linksOpenOutsideAndNavigationStaysOnThePage();
    void followingAndLatestMessages();
    void attachmentsAndInteraction();
    void picturesWithoutThumbnailsAreAskedForEachTimeTheyShow();
    void largePicturesInTheTextAreNeverDecoded();
    void serverTextIsBidiIsolated();
    void longFinishedTextIsDrawnInPieces();
    void streamedReplyEndsAsItWouldHaveBeenDrawnWhole();
    void longTextsDrawAsTheWholeText_data();
    void longTextsDrawAsTheWholeText();
    void longChatArrivesEndFirstAndEndsWhole();
    void olderRowsAndChangesInTheMiddleKeepTheOrder();
    void pageThatStopsApplyingShowsANotice();
    void watchdogNoticeWhenThePageNeverSaysReady();
    void missingRendererAndRetry();

private:
    // The default is the bundled page. Other addresses serve the tests of a page that is missing
    // or stays silent.
    void load(const QUrl &rendererUrl = QUrl(u"qrc:/Transcript/index.html"_s));
    // Looks the view up at each call. A retry puts a new view in place of the old one, so a
    // pointer kept across it would be stale.
    QObject *web() const;
    QQuickItem *transcript() const;
    QVariant evaluate(const QString &script);
    // What the Markdown of a row drew, without the pieces and their groups: how many there are
    // depends on how fast the page drew.
    QString structure(const QString &rowID);
    // What the Markdown of a row drew, in the form of MarkdownReference: a code block drawn in
    // joined pieces counts as one.
    QStringList drawnBlocks(const QString &rowID);
    // markdown-it's rendering of the whole text in the form of MarkdownReference.
    QStringList wholeTextBlocks(const QString &text);
    // Waits until the script's answer is the expected value.
    bool waitFor(
        const QString &script, const QVariant &expected, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Declared before the engine and therefore destroyed after it, as the QML objects hold a plain
    // pointer to the source.
    std::unique_ptr<FakeTranscriptSource> m_source;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine, so it is valid only as long as m_engine is.
    QObject *m_harness = nullptr;
    LinkRecorder m_links;
};

namespace {

// How long a test waits for the page to draw a long text: it draws a few milliseconds a frame.
constexpr std::chrono::seconds longDrawing(90);

// Harmless notices of QtWebEngine's QML import.
const QRegularExpression anyWarningButWebEngineImport(u"^(?!.*is neither a QObject).*"_s);

// The user's message holds Markdown that must stay as typed, while the reply's code block and
// table must be drawn. Both messages before u2 belong to the turn u1.
const QList<ChatMessage> conversation{
    message(u"u1"_s, u"user"_s, u"Show me *some* code"_s),
    message(u"a1"_s, u"assistant"_s,
        u"Here it is:\n\n```cpp\nint main() { return 0; }\n```\n\n| Name | Value |\n|---|---:|\n| **x** | 1 |\n"_s),
    message(u"u2"_s, u"user"_s, u"Thanks"_s),
};

} // namespace

void WebTranscriptTest::init()
{
    // Any warning fails a test unless it contains "is neither a QObject": the pattern matches
    // every other text through its negative lookahead.
    QTest::failOnWarning(anyWarningButWebEngineImport);
    // The three schemes are routed to the recorder so that a clicked link is noted here and starts
    // no browser or mail program.
    QDesktopServices::setUrlHandler(u"https"_s, &m_links, "open");
    QDesktopServices::setUrlHandler(u"http"_s, &m_links, "open");
    QDesktopServices::setUrlHandler(u"mailto"_s, &m_links, "open");
    m_source = std::make_unique<FakeTranscriptSource>();
    m_source->chatRows = rows(conversation);
}

void WebTranscriptTest::cleanup()
{
    // The engine goes first, since its objects still use the source. The harness pointer dangles
    // from then on and is cleared with it.
    m_engine.reset();
    m_harness = nullptr;
    m_source.reset();
    m_links.opened.clear();
    // The handlers point at a member of this object, so they are taken out again after each test.
    for (const QString &scheme : {u"https"_s, u"http"_s, u"mailto"_s})
        QDesktopServices::unsetUrlHandler(scheme);
}

void WebTranscriptTest::load(const QUrl &rendererUrl)
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    // The preview sheet draws its symbols.
    SymbolImageProvider::installInto(*m_engine);
    connect(m_engine.get(), &QQmlEngine::warnings, this, [](const QList<QQmlError> &warnings) {
        // QFAIL returns from this lambda only. The failure is recorded, while loading itself goes
        // on.
        for (const QQmlError &warning : warnings)
            QFAIL(qPrintable(warning.toString()));
    });
    // Initial properties are there when the QML object is created, before its bindings run. The
    // cast matters because QVariant keeps the static type, and the property is given a
    // TranscriptSource pointer, not one to the fake.
    m_engine->setInitialProperties({{u"source"_s, QVariant::fromValue(static_cast<TranscriptSource *>(m_source.get()))},
        {u"rendererUrl"_s, rendererUrl}});
    m_engine->load(QUrl(u"qrc:/TranscriptHarness.qml"_s));
    // A QML file that does not load leaves no root object, so this has to hold before the first
    // one is taken.
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_harness = m_engine->rootObjects().constFirst();
}

QObject *WebTranscriptTest::web() const
{
    return HarnessPage::webView(m_harness);
}

QQuickItem *WebTranscriptTest::transcript() const
{
    return m_harness->property("transcript").value<QQuickItem *>();
}

QVariant WebTranscriptTest::evaluate(const QString &script)
{
    return HarnessPage::evaluate(m_harness, script);
}

QString WebTranscriptTest::structure(const QString &rowID)
{
    return evaluate(
        u"[...document.querySelector('[data-row-id=\"%1\"] .text').querySelectorAll('*')]"
        ".filter(e => !['piece', 'group', 'streaming-mark'].some(c => e.classList.contains(c)))"
        ".map(e => e.tagName + ':' + [...e.attributes].map(a => a.name + '=' + a.value).sort().join(',')"
        " + ':' + ([...e.children].some(c => !c.classList.contains('streaming-mark')) ? '' : e.textContent))"
        ".join('|')"_s.arg(rowID))
        .toString();
}

// Unlike structure(), this also mends code blocks that were cut between pieces and keeps the text
// of elements with children, without its white space. The result can be compared with
// wholeTextBlocks().
QStringList WebTranscriptTest::drawnBlocks(const QString &rowID)
{
    // Walks the elements in document order and steps through pieces and groups as if they were not
    // there. When a piece is marked "continued" and starts with a PRE, that PRE adds its text to
    // the last CODE entry and gets no entry of its own: pieces holding "a\n" and "b\n" give one
    // CODE with "a\nb\n". A PRE is listed without text, because what was read from it may be the
    // first part only.
    return evaluate(uR"((() => {
        const entries = [];
        let code = null;
        const add = (elements) => {
            for (const e of elements) {
                if (['piece', 'group', 'streaming-mark'].some(c => e.classList.contains(c))) {
                    const children = [...e.children];
                    if (e.classList.contains('continued') && children[0]?.tagName === 'PRE' && code) {
                        code.text += children[0].textContent;
                        children.shift();
                    }
                    add(children);
                    continue;
                }
                const leaf = e.childElementCount === 0;
                const entry = { tag: e.tagName, text: leaf ? e.textContent : e.textContent.replace(/\s/g, ''),
                    attributes: [...e.attributes].map(a => a.name + '=' + a.value).sort().join(',') };
                entries.push(entry);
                if (e.tagName === 'CODE')
                    code = entry;
                add([...e.children]);
            }
        };
        add([...document.querySelector('[data-row-id="%1"] .text').children]);
        return entries.map(e => e.tag + ':' + e.attributes + ':' + (e.tag === 'PRE' ? '' : e.text));
    })())"_s.arg(rowID))
        .toStringList();
}

QStringList WebTranscriptTest::wholeTextBlocks(const QString &text)
{
    // JSON text doubles as a JavaScript literal, with quotes and line ends escaped. QJsonDocument
    // takes arrays and objects only, so the text is wrapped in an array and taken out again with
    // [0].
    const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // Uses the markdown-it that the page itself has loaded, so a page must be up before this is
    // called. With html off, tags in the text stay text; linkify makes links of bare addresses.
    return MarkdownReference::structure(
        evaluate(u"window.markdownit({ html: false, linkify: true, typographer: false, xhtmlOut: true })"
                 ".render(%1[0])"_s.arg(literal))
            .toString());
}

bool WebTranscriptTest::waitFor(const QString &script, const QVariant &expected, std::chrono::milliseconds limit)
{
    // Passes a function that finds the view, not the view itself, so that the view is looked up
    // when it is needed.
    return WebPageScript::waitFor(
        m_harness, [this] { return HarnessPage::webView(m_harness); }, script, expected, limit);
}

void WebTranscriptTest::readyPageShowsTheRows()
{
    load();
    QVERIFY(waitFor(u"[...document.querySelectorAll('#rows .row')].map(row => row.dataset.rowId).join(' ')"_s,
        u"message:u1 message:a1 message:u2"_s));
    // Taken in at once, drawn in the frames that follow.
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row:not(.pending) .piece').length"_s, 3));
    // A user's message is shown as typed: the asterisks are still there and nothing is in italics.
    QCOMPARE(evaluate(u"document.querySelector('[data-row-id=\"message:u1\"] .text').textContent"_s),
        u"Show me *some* code"_s);
    QCOMPARE(evaluate(u"document.querySelector('[data-row-id=\"message:a1\"] pre code').textContent"_s),
        u"int main() { return 0; }\n"_s);
    // The column's "---:" arrives as the class align-right on its cells.
    QCOMPARE(evaluate(u"document.querySelector('[data-row-id=\"message:a1\"] td.align-right').textContent"_s), u"1"_s);
    QCOMPARE(evaluate(u"document.querySelector('[data-row-id=\"message:a1\"] td strong').textContent"_s), u"x"_s);

    // Changes arrive as patches: a reply streams in, then a row goes.
    m_source->chatRows = rows(conversation.mid(0, 2) + QList{message(u"a2"_s, u"assistant"_s, u"Streaming…"_s)});
    m_source->busy = true;
    m_source->activeTurn = u"u1"_s;
    m_source->publish();
    QVERIFY(waitFor(
        u"[...document.querySelectorAll('#rows .row')].map(row => row.dataset.rowId + (row.classList.contains('streaming') ? '*' : '')).join(' ')"_s,
        u"message:u1 message:a1* message:a2*"_s));
    // The rows stay the same and only the busy flag changes; that alone must take the streaming
    // look off both replies.
    m_source->busy = false;
    m_source->publish();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row.streaming').length"_s, 0));
}

void WebTranscriptTest::hostileMessagesShowAsTextAndRunNothing_data()
{
    QTest::addColumn<bool>("streaming");
    QTest::newRow("settled") << false;
    // A streaming reply's unsettled rest is drawn another way.
    QTest::newRow("streaming") << true;
}

void WebTranscriptTest::hostileMessagesShowAsTextAndRunNothing()
{
    QFETCH(bool, streaming);
    // Each attempt would set window.pwned to a number of its own, so a failure at the end tells
    // which one ran. Raw tags, handler attributes, script addresses in plain and entity form, a
    // vector picture and a quote in a code block's info string are all tried.
    const QString hostile
        = u"<script>window.pwned = 1</script>\n\n<img src=x onerror=\"window.pwned = 2\">\n\n"
          "[click me](javascript:window.pwned=3) <a href=\"javascript:window.pwned=4\">raw</a> "
          "![pixel](https://tracker.example/p.png) <b>bold</b> <iframe src=\"https://example.com\"></iframe>\n\n"
          "[entity](&#106;avascript:window.pwned=5) <javascript:window.pwned=6> "
          "![vector](data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9IndpbmRvdy5wd25lZD03Ii8+) "
          "[titled](https://example.com/t \"a\\\" onmouseover=\\\"window.pwned=8\")\n\n"
          "```js\" onclick=\"window.pwned=9\n"
          "code\n```"_s;
    // The same text goes through both ways of drawing, as a user's plain message and as a reply's
    // Markdown.
    m_source->chatRows = rows({message(u"u1"_s, u"user"_s, hostile), message(u"a1"_s, u"assistant"_s, hostile)});
    m_source->busy = streaming;
    if (streaming)
        m_source->activeTurn = u"u1"_s;
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row:not(.pending)').length"_s, 2));
    // The tail holds the unsettled rest of a streaming reply. Just the assistant's row has one,
    // and only in the streaming run; without this check that run could pass without testing the
    // other way of drawing.
    QCOMPARE(evaluate(u"document.querySelectorAll('#rows .tail').length"_s), streaming ? 1 : 0);

    QCOMPARE(evaluate(u"document.querySelector('[data-row-id=\"message:u1\"] .text').textContent"_s), hostile);
    // No img either: the vector picture is not drawn although its data is in the text, and the
    // remote one becomes a link.
    QCOMPARE(evaluate(u"document.querySelectorAll('#rows script, #rows iframe, #rows img, #rows [onerror], "
                      "#rows [onclick], #rows [onmouseover]').length"_s),
        0);
    // Only what Markdown makes a link: the picture's address, a bare URL in the text and a link
    // whose title holds quotes.
    QCOMPARE(evaluate(u"[...document.querySelectorAll('#rows a')].map(a => a.getAttribute('href')).join(' ')"_s),
        u"https://tracker.example/p.png https://example.com https://example.com/t"_s);
    // The quotes end up inside the title as characters and do not close the attribute.
    QCOMPARE(evaluate(u"document.querySelector('#rows a[href=\"https://example.com/t\"]').title"_s),
        u"a\" onmouseover=\"window.pwned=8"_s);
    // The info string yields no class at all, where a plain one such as "cpp" gives
    // "language-cpp".
    QCOMPARE(
        evaluate(u"[...document.querySelectorAll('#rows pre code')].map(c => c.className).join(' ')"_s), QString());
    QVERIFY(evaluate(u"document.querySelector('[data-row-id=\"message:a1\"]').textContent"_s)
                .toString()
                .contains(u"<script>window.pwned = 1</script>"_s));
    // The page's policy refuses any markup written into the document.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"requires 'TrustedHTML' assignment"_s));
    QCOMPARE(evaluate(u"(() => { try { document.createElement('p').innerHTML = '<b>x</b>'; return 'written'; } "
                      "catch (error) { return 'refused'; } })()"_s),
        u"refused"_s);
    // Give anything that might run a chance to, then look.
    QVERIFY(waitFor(u"document.readyState"_s, u"complete"_s));
    // String() turns an unset variable into the text "undefined", which can be compared.
    QCOMPARE(evaluate(u"String(window.pwned)"_s), u"undefined"_s);
}

void WebTranscriptTest::streamingRestDrawsAsTheSettledText()
{
    // Short enough to be all unsettled rest while it streams.
    const QString text
        = u"# Title\n\nSome *em*, **strong**, ~~gone~~, `code` and a hard  \nbreak; "
          "[a link](https://example.com \"its title\") and https://bare.example.com.\n\n"
          "> quoted\n\n- tight\n- list\n\n3. ordered\n4. from three\n\n"
          "| left | mid | right |\n|:---|:---:|---:|\n| 1 | 2 | 3 |\n\n"
          "```c++ extra\nint x = 1;\n```\n\n    indented code\n\n---\n\n"
          "![tiny](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/"
          "pLvAAAAAElFTkSuQmCC) ![remote](https://example.com/p.png)\n\n"
          "[ref]\n\n[ref]: https://example.com/ref\n\nLast paragraph"_s;
    // The same text stands in two replies. The turn u0 is over, so a0 is drawn as settled text,
    // while a1 belongs to the active turn u1 and is drawn as the unsettled rest.
    m_source->chatRows = rows({message(u"u0"_s, u"user"_s, u"First"_s), message(u"a0"_s, u"assistant"_s, text),
        message(u"u1"_s, u"user"_s, u"Again"_s), message(u"a1"_s, u"assistant"_s, text)});
    m_source->busy = true;
    m_source->activeTurn = u"u1"_s;
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row:not(.pending)').length === 4 && "
                    "!!document.querySelector('[data-row-id=\"message:a1\"] .tail')"_s,
        true));
    // Each element with its attributes, and its text when it holds no other element: what
    // markdown-it's HTML gave after the standard sanitiser with the same allowlist.
    const QStringList expected = {u"H1::Title"_s, u"P::"_s, u"EM::em"_s, u"STRONG::strong"_s, u"S::gone"_s,
        u"CODE::code"_s, u"BR::"_s, u"A:href=https://example.com,title=its title:a link"_s,
        u"A:href=https://bare.example.com:https://bare.example.com"_s, u"BLOCKQUOTE::"_s, u"P::quoted"_s, u"UL::"_s,
        u"LI::tight"_s, u"LI::list"_s, u"OL:start=3:"_s, u"LI::ordered"_s, u"LI::from three"_s, u"DIV:class=table:"_s,
        u"TABLE::"_s, u"THEAD::"_s, u"TR::"_s, u"TH:class=align-left:left"_s, u"TH:class=align-center:mid"_s,
        u"TH:class=align-right:right"_s, u"TBODY::"_s, u"TR::"_s, u"TD:class=align-left:1"_s,
        u"TD:class=align-center:2"_s, u"TD:class=align-right:3"_s, u"PRE::"_s,
        u"CODE:class=language-c++:int x = 1;\n"_s, u"PRE::"_s, u"CODE::indented code\n"_s, u"HR::"_s, u"P::"_s,
        u"IMG:alt=tiny,src=data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC:"_s,
        u"A:class=image-link,href=https://example.com/p.png:remote"_s, u"P::"_s,
        u"A:href=https://example.com/ref:ref"_s, u"P::Last paragraph"_s};
    // Splitting at "|" works because no text or attribute in the expected list holds that
    // character; the table's own bars are gone once it is drawn.
    QCOMPARE(structure(u"message:a0"_s).split(u'|'), expected);
    QCOMPARE(structure(u"message:a1"_s).split(u'|'), expected);

    // As it grows, the blocks that stayed the same keep their elements.
    evaluate(u"window.kept = document.querySelector('[data-row-id=\"message:a1\"] .tail table')"_s);
    // Only the last paragraph grows, to "Last paragraph goes on", so the table before it has no
    // reason to change.
    m_source->chatRows = rows({message(u"u0"_s, u"user"_s, u"First"_s), message(u"a0"_s, u"assistant"_s, text),
        message(u"u1"_s, u"user"_s, u"Again"_s), message(u"a1"_s, u"assistant"_s, text + u" goes on"_s)});
    m_source->publish();
    QVERIFY(waitFor(
        u"document.querySelector('[data-row-id=\"message:a1\"] .tail').textContent.endsWith('goes on')"_s, true));
    QCOMPARE(evaluate(u"window.kept === document.querySelector('[data-row-id=\"message:a1\"] .tail table')"_s), true);
}

void WebTranscriptTest::linksOpenOutsideAndNavigationStaysOnThePage()
{
    m_source->chatRows
        = rows({message(u"a1"_s, u"assistant"_s, u"[docs](https://example.com/docs) [mail](mailto:a@example.com)"_s)});
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows a').length"_s, 2));
    const QUrl page = web()->property("url").toUrl();
    // The marker lives in the page's global scope, which a navigation or a reload would throw
    // away. Finding it again at the end shows that this is still the same page.
    evaluate(u"window.marker = 'still here'; document.querySelectorAll('#rows a').forEach(a => a.click())"_s);
    QVERIFY(spinUntil([&] { return m_links.opened.size() == 2; }));
    QCOMPARE(m_links.opened, (QList<QUrl>{QUrl(u"https://example.com/docs"_s), QUrl(u"mailto:a@example.com"_s)}));

    // The old string form is needed as the view is known here only as a QObject. A misspelt
    // signature would show up just at run time, hence the check that follows.
    QSignalSpy navigations(web(), SIGNAL(navigationRequested(QWebEngineNavigationRequest *)));
    QVERIFY(navigations.isValid());
    evaluate(u"location.href = 'https://example.com/elsewhere'"_s);
    QVERIFY(spinUntil([&] { return navigations.size() == 1; }));
    // An address within the application's own resources is refused as well; only the transcript
    // page itself may be shown.
    evaluate(u"location.assign('qrc:/Transcript/transcript.css')"_s);
    QVERIFY(spinUntil([&] { return navigations.size() == 2; }));
    // A refused popup gives null, which String() turns into text.
    QCOMPARE(evaluate(u"String(window.open('https://example.com/popup'))"_s), u"null"_s);
    QVERIFY(waitFor(u"window.marker"_s, u"still here"_s));
    QCOMPARE(web()->property("url").toUrl(), page);
    // A refused navigation is no failure of the renderer, so no error may be shown for it.
    QCOMPARE(transcript()->property("renderingError").toString(), QString());
}

void WebTranscriptTest::followingAndLatestMessages()
{
    QList<ChatMessage> many;
    // Sixty rows are more than the window holds, so there is something to scroll. Even numbers are
    // the user's, which makes m59 the last reply and m58 the message it answers.
    for (int i = 0; i < 60; ++i)
        many.append(message(u"m%1"_s.arg(i), i % 2 ? u"assistant"_s : u"user"_s, u"Message %1"_s.arg(i)));
    m_source->chatRows = rows(many);
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row').length"_s, 60));
    // Within 32 pixels of the end counts as being at the end.
    QVERIFY(waitFor(u"scrollY + innerHeight >= document.documentElement.scrollHeight - 32"_s, true));
    auto *latest = transcript()->findChild<QQuickItem *>(u"chat.latest"_s);
    QVERIFY(latest);
    QVERIFY(!latest->isVisible());

    evaluate(u"window.scrollTo(0, 0)"_s);
    QVERIFY(spinUntil([&] { return latest->isVisible(); }));
    // The click goes to the window, so the middle of the button is translated into the window's
    // coordinates.
    QTest::mouseClick(latest->window(), Qt::LeftButton, {},
        latest->mapToScene(QPointF(latest->width() / 2, latest->height() / 2)).toPoint());
    QCOMPARE(transcript()->property("latestRequest").toInt(), 1);
    QVERIFY(spinUntil([&] { return !latest->isVisible(); }));
    QVERIFY(waitFor(u"scrollY + innerHeight >= document.documentElement.scrollHeight - 32"_s, true));

    // A reply streaming at the end keeps the view there as it grows; once the user scrolls away,
    // it no longer moves the view.
    m_source->busy = true;
    // The turn of the last user message, so m59 is the reply that streams.
    m_source->activeTurn = u"m58"_s;
    int written = 0;
    const auto grow = [&](int lines) {
        for (int line = 0; line < lines; ++line)
            many.last().content += u"\n\nA further paragraph of the reply, line %1."_s.arg(++written);
        m_source->chatRows = rows(many);
        m_source->publish();
        return waitFor(u"document.querySelector('[data-row-id=\"message:m59\"] .text').textContent.includes("
                       "'line %1.')"_s.arg(written),
            true);
    };
    // The view has to be at the end after each step, not just after the last, with the button
    // hidden all the while.
    for (int step = 1; step <= 3; ++step) {
        QVERIFY(grow(20));
        QVERIFY(waitFor(u"scrollY + innerHeight >= document.documentElement.scrollHeight - 32"_s, true));
        QVERIFY(!latest->isVisible());
    }
    // 100 pixels from the top is far from the end by now, so the view stops following.
    evaluate(u"window.scrollTo(0, 100)"_s);
    QVERIFY(spinUntil([&] { return latest->isVisible(); }));
    QVERIFY(grow(20));
    // Exactly where the user left it, although twenty more lines came in below.
    QCOMPARE(evaluate(u"scrollY"_s).toInt(), 100);
    QVERIFY(latest->isVisible());
}

void WebTranscriptTest::attachmentsAndInteraction()
{
    // The text file has its bytes in the message; the picture has none and must be fetched.
    m_source->chatRows = rows({message(u"u1"_s, u"user"_s, u"Files"_s,
        {attachment(u"f1"_s, u"notes.txt"_s, u"text/plain"_s, "notes"_ba),
            attachment(u"p1"_s, u"photo.png"_s, u"image/png"_s, std::nullopt)})});
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('.attachment').length"_s, 2));
    // The picture without bytes is on screen: its bytes are asked for, once.
    QVERIFY(spinUntil([&] { return m_source->previewLoads == QStringList{u"p1"_s}; }));

    // A click opens the preview sheet, which asks for the bytes again, a failure retried; the text
    // the attachment carries shows in it.
    evaluate(u"document.querySelector('[data-attachment-id=\"f1\"]').click()"_s);
    QVERIFY(spinUntil([] { return QuickTestSupport::isShown(u"attachment.preview.content.text"_s); }));
    // The picture is still listed once, and the "retry" belongs to the request that the sheet made
    // for f1.
    QCOMPARE(m_source->previewLoads, (QStringList{u"p1"_s, u"f1 retry"_s}));
    QCOMPARE(
        QuickTestSupport::findObject(u"attachment.preview.title"_s)->property("plainText").toString(), u"notes.txt"_s);
    QuickTestSupport::click(QuickTestSupport::findItem(u"attachment.preview.done"_s));
    QVERIFY(spinUntil([] { return !QuickTestSupport::isShown(u"attachment.preview.sheet"_s); }));

    // The composer has the focus once the sheet is closed. Pressing the pointer in the page must
    // take it away, even though the page is a web view and not a QML item.
    QCOMPARE(m_harness->property("composerFocused").toBool(), true);
    // The event has to bubble, so that a listener further up than the body hears it too.
    evaluate(u"document.body.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true}))"_s);
    QVERIFY(spinUntil([&] { return !m_harness->property("composerFocused").toBool(); }));
}

void WebTranscriptTest::picturesWithoutThumbnailsAreAskedForEachTimeTheyShow()
{
    // The picture sits in the first of sixty rows, so it is out of view while the page rests at
    // its end.
    QList<ChatMessage> many{
        message(u"m0"_s, u"user"_s, u"Look"_s, {attachment(u"p1"_s, u"photo.png"_s, u"image/png"_s, std::nullopt)})};
    for (int i = 1; i < 60; ++i)
        many.append(message(u"m%1"_s.arg(i), i % 2 ? u"assistant"_s : u"user"_s, u"Message %1"_s.arg(i)));
    m_source->chatRows = rows(many);
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row:not(.pending)').length"_s, 60));
    QVERIFY(waitFor(u"scrollY + innerHeight >= document.documentElement.scrollHeight - 32"_s, true));
    // A condition that never holds makes this a plain wait of half a second, with events still
    // running. Requests made while the page loaded are over by then and go into the starting
    // count.
    spinUntil([] { return false; }, 500ms);
    const qsizetype before = m_source->previewLoads.size();

    // Each time the picture comes into view without a thumbnail, its bytes are asked for again:
    // the application may have let them go.
    for (int round = 1; round <= 2; ++round) {
        evaluate(u"window.scrollTo(0, 0)"_s);
        // One further request for each round: "before + 1" after the first visit and "before + 2"
        // after the second.
        QVERIFY(spinUntil([&] { return m_source->previewLoads.size() == before + round; }));
        evaluate(u"window.scrollTo(0, document.documentElement.scrollHeight)"_s);
        QVERIFY(waitFor(u"scrollY + innerHeight >= document.documentElement.scrollHeight - 32"_s, true));
        // Out of view for a few frames, so that the page sees it leave.
        spinUntil([] { return false; }, 500ms);
    }
    // Requests may repeat, but they must all be for the one picture without bytes.
    QCOMPARE(QSet<QString>(m_source->previewLoads.cbegin(), m_source->previewLoads.cend()), QSet<QString>{u"p1"_s});
}

// A picture given in a reply as a data URL is drawn only when its header says it is small enough
// to decode; a larger one, or one whose size cannot be read, shows its words instead and never
// reaches the browser's decoder.
void WebTranscriptTest::largePicturesInTheTextAreNeverDecoded()
{
    const auto url = [](const char *type, const QByteArray &bytes) {
        return u"data:image/%1;base64,%2"_s.arg(QLatin1String(type), QString::fromLatin1(bytes.toBase64()));
    };
    const QString small
        = u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"_s;
    // Their headers alone: what the page decides by.
    const QString hugePng = url("png", TestFiles::hugePng({20000, 20000}).left(33));
    const QString hugeJpeg = url("jpeg", TestFiles::flatJpeg({20000, 20000}, true).left(200));
    // Half of the 8-byte signature, so no size can be read from it.
    const QString cut = url("png", "\x89PNG"_ba);
    const QString text = u"![small](%1) ![big](%2) ![](%2 \"Big title\") ![](%3)\n\n![cut](%4) ![](%4)"_s.arg(
        small, hugePng, hugeJpeg, cut);
    m_source->chatRows = rows({message(u"u1"_s, u"user"_s, u"Pictures"_s), message(u"a1"_s, u"assistant"_s, text)});
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row:not(.pending)').length"_s, 2));
    // A picture that is not drawn shows its description, as "big" and "cut" do. Without one it
    // shows the reason, which differs between a size that is too large and one that cannot be
    // read. A title is kept as the title either way.
    QCOMPARE(structure(u"message:a1"_s).split(u'|'),
        QStringList({u"P::"_s, u"IMG:alt=small,src=%1:"_s.arg(small), u"SPAN:class=image-link:big"_s,
            u"SPAN:class=image-link,title=Big title:This picture is too large to preview."_s,
            u"SPAN:class=image-link:This picture is too large to preview."_s, u"P::"_s, u"SPAN:class=image-link:cut"_s,
            u"SPAN:class=image-link:This picture could not be read."_s}));
    QCOMPARE(evaluate(u"document.querySelectorAll('#rows img').length"_s), 1);
}

// The last check measures the word "after", characters 1 to 5 of the text that follows the code.
// Its left edge must not lie before the code's right edge, with one pixel allowed for rounding. If
// the override reached beyond the code, the word would be drawn in another place.
void WebTranscriptTest::serverTextIsBidiIsolated()
{
    // U+202E makes the text after it run from right to left: shown raw, "invoice", the control and
    // "fdp.exe" would look like "invoiceexe.pdf".
    m_source->chatRows = rows({message(u"u1"_s, u"user"_s, u"Here"_s,
                                   {attachment(u"f1"_s, u"invoice\u202Efdp.exe"_s, u"application/pdf"_s, "%PDF"_ba)}),
        message(u"a1"_s, u"assistant"_s, u"See `ab\u202Ecd` after it"_s)});
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row:not(.pending)').length"_s, 2));
    // A name cannot fake its extension: its direction controls show.
    QCOMPARE(evaluate(u"document.querySelector('.attachment-name').textContent"_s), u"invoice<U+202E>fdp.exe"_s);
    // Isolation keeps the direction of the name from affecting the text around it, and the other
    // way round.
    QCOMPARE(evaluate(u"getComputedStyle(document.querySelector('.attachment-name')).unicodeBidi"_s), u"isolate"_s);
    // An override inside inline code does not carry over what follows it: " after it" stays to
    // its right, in its own order.
    QCOMPARE(evaluate(uR"((() => {
        const code = document.querySelector('[data-row-id="message:a1"] code');
        const after = code.nextSibling;
        const range = document.createRange();
        range.setStart(after, 1);
        range.setEnd(after, 6);
        const word = range.getBoundingClientRect();
        return word.left >= code.getBoundingClientRect().right - 1 && word.width > 0;
    })())"_s),
        true);
}

void WebTranscriptTest::longFinishedTextIsDrawnInPieces()
{
    // About 170 KB: sections of prose, code and a table, and one code block of 60 KB.
    QString text;
    // Each section adds one heading, one table and one short code block, so the counts checked
    // below are 1000 each.
    for (int section = 0; section < 1000; ++section)
        text
            += u"## Part %1\n\nSome prose with **bold** and `code`.\n\n```\nline %1\n```\n\n| a | b |\n|---|---|\n| %1 | x |\n\n"_s
                   .arg(section);
    QString code;
    for (int line = 0; code.size() < 60 * 1024; ++line)
        code += u"int value%1 = %1;\n"_s.arg(line);
    // Some 1600 characters on one line, wider than the view, so that the block has something to
    // scroll sideways to.
    code += u"int wide = 0"_s + u" + 1"_s.repeated(400) + u";\n"_s;
    text += u"```cpp\n"_s + code + u"```\n\nThe end."_s;
    m_source->chatRows = rows({message(u"a1"_s, u"assistant"_s, text)});
    load();
    // A piece of script that the ones below build on.
    const QString reply = u"document.querySelector('[data-row-id=\"message:a1\"] .text')"_s;
    // The page draws a long text a few milliseconds a frame, so on a busy machine it takes a while.
    QVERIFY(waitFor(
        u"!!%1 && %1.lastElementChild.textContent.trim().endsWith('The end.')"_s.arg(reply), true, longDrawing));
    // Shows that the text was cut at all; otherwise the checks on joined code would prove nothing.
    QVERIFY(evaluate(u"%1.querySelectorAll('.piece').length"_s.arg(reply)).toInt() > 10);
    QCOMPARE(evaluate(u"%1.querySelectorAll('h2').length"_s.arg(reply)), 1000);
    QCOMPARE(evaluate(u"%1.querySelectorAll('table').length"_s.arg(reply)), 1000);
    // The long code block, cut between pieces, still holds every line once, in order.
    QCOMPARE(
        evaluate(u"[...%1.querySelectorAll('pre code.language-cpp')].map(c => c.textContent).join('')"_s.arg(reply)),
        code);

    // Code scrolls sideways near the view only: the wide line near the end can be scrolled to, the
    // code at the start, far above, cannot until the view goes there.
    const QString wideCode
        = u"[...%1.querySelectorAll('pre')].find(p => p.textContent.includes('int wide'))"_s.arg(reply);
    const QString firstCode = u"%1.querySelector('pre')"_s.arg(reply);
    // The page rests at its end after loading, which puts the wide line near the view.
    QVERIFY(waitFor(u"getComputedStyle(%1).overflowX"_s.arg(wideCode), u"auto"_s));
    QVERIFY(evaluate(u"%1.scrollWidth > %1.clientWidth"_s.arg(wideCode)).toBool());
    // With "clip" the block cannot be scrolled at all, unlike with "auto" or "hidden".
    QCOMPARE(evaluate(u"getComputedStyle(%1).overflowX"_s.arg(firstCode)), u"clip"_s);
    evaluate(u"window.scrollTo(0, 0); true"_s);
    QVERIFY(waitFor(u"getComputedStyle(%1).overflowX"_s.arg(firstCode), u"auto"_s));
}

void WebTranscriptTest::streamedReplyEndsAsItWouldHaveBeenDrawnWhole()
{
    QString text;
    for (int section = 0; section < 400; ++section)
        text += u"Paragraph %1 with a [link](https://example.com/%1).\n\n- item\n- another\n\n```\ncode %1\n```\n\n"_s
                    .arg(section);
    QList<ChatMessage> messages{message(u"u1"_s, u"user"_s, u"Go"_s), message(u"a1"_s, u"assistant"_s, QString())};
    m_source->chatRows = rows(messages);
    m_source->busy = true;
    m_source->activeTurn = u"u1"_s;
    load();
    // The reply grows in steps, as a model writes it; the page draws what reaches it.
    for (qsizetype end = 0; end < text.size(); end += 997) {
        messages[1].content = text.first(end);
        m_source->chatRows = rows(messages);
        m_source->publish();
        spinUntil([] { return false; }, 40ms);
    }
    messages[1].content = text;
    m_source->busy = false;
    // The second reply has the same text but first reaches the page when nothing streams any more,
    // so it serves as the measure for the first.
    m_source->chatRows = rows(messages + QList{message(u"a2"_s, u"assistant"_s, text)});
    m_source->publish();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows li.streaming').length === 0 && "
                    "document.querySelector('[data-row-id=\"message:a2\"] .text')?.textContent.length > 0"_s,
        true, longDrawing));
    // The two may match only some time after the streaming look is gone, so this waits as long as
    // a long text may take.
    QVERIFY(spinUntil([&] { return structure(u"message:a1"_s) == structure(u"message:a2"_s); }, longDrawing));
    // One link for each section. This also rules out that the two were equal because both were
    // empty.
    QCOMPARE(structure(u"message:a1"_s).count(u"|A:"_s), 400);
}

namespace {

// Blocks made by `block` for 0, 1, 2 … until they are at least `length` long.
QString repeated(qsizetype length, const std::function<QString(int)> &block)
{
    QString text;
    // Adds whole blocks, so the result can be longer than asked for by less than one block. The
    // function must not keep returning empty text, or the loop would not end.
    for (int index = 0; text.size() < length; ++index)
        text += block(index);
    return text;
}

// Each paragraph carries its number in its words and in its link, so a lost, doubled or misplaced
// one shows in the comparison.
QString paragraphs(qsizetype length)
{
    return repeated(length, [](int index) {
        return u"Paragraph %1 with some words, *emphasis* and a [link](https://example.com/%1).\n\n"_s.arg(index);
    });
}

// Counts the characters of a QString, not bytes.
constexpr qsizetype kilobyte = 1024;

} // namespace

void WebTranscriptTest::longTextsDrawAsTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("streamed");
    // Most of these are far longer than what is drawn at once, and they place something that
    // depends on distant text, such as an open fence, a list or a reference, where a cut could
    // fall. A page that took each piece by itself would draw them differently from the whole text.
    const QList<std::pair<const char *, QString>> texts{
        // A fence that opens on a list item's marker line and closes indented, in the item.
        {"fence in a list item", u"- ```\n  x = 1\n  ```\n\n"_s + paragraphs(54 * kilobyte)},
        // A backtick in the info string: no fence, but a code span.
        {"backticks that are no fence", paragraphs(10 * kilobyte) + u"``` aa ```\n"_s + paragraphs(44 * kilobyte)},
        {"reference defined at the end",
            u"See [the manual][m].\n\n"_s + paragraphs(54 * kilobyte)
                + u"[m]: https://example.com/manual \"The manual\"\n"_s},
        {"loose list with items far apart",
            repeated(54 * kilobyte,
                [](int item) {
                    // Each item runs to a little over 4 K characters, so 54 K takes 14 of them,
                    // numbered 3 to 16. The list therefore also has a start number to keep.
                    return u"%1. Item %1\n\n"_s.arg(item + 3) + repeated(4 * kilobyte, [&](int index) {
                        return u"   Paragraph %1 of item %2, *loose*.\n\n"_s.arg(index).arg(item + 3);
                    });
                })},
        {"picture titles",
            u"![remote](https://example.com/p.png \"Remote title\") "
            "![data](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC \"Data title\")\n\n"_s
                + paragraphs(54 * kilobyte)},
        {"long fence in a list item",
            u"- item\n\n  ```\n"_s + repeated(40 * kilobyte, [](int index) { return u"  code %1\n"_s.arg(index); })
                + u"  ```\n\n"_s + paragraphs(20 * kilobyte)},
        {"long fence in a block quote",
            u"> ```js\n"_s + repeated(40 * kilobyte, [](int index) { return u"> let v%1 = %1;\n"_s.arg(index); })
                + u"> ```\n\n"_s + paragraphs(20 * kilobyte)},
        {"lazy continuation lines",
            repeated(54 * kilobyte,
                [](int index) { return u"> quoted %1\nlazy line %1\n\n- item %1\nlazy item line\n\n"_s.arg(index); })},
        {"setext headings",
            repeated(40 * kilobyte, [](int index) { return u"line %1 of a long heading\n"_s.arg(index); })
                + u"===\n\n"_s + repeated(20 * kilobyte, [](int index) { return u"text %1\n---\n\n"_s.arg(index); })},
        {"HTML blocks as text",
            repeated(54 * kilobyte,
                [](int index) {
                    // Raw HTML is switched off, so the tags and the comment have to appear as
                    // words.
                    return u"<div class=\"x\" onclick=\"y\">\n<b>%1</b>\n</div>\n\n<!-- c -->\n\n"_s.arg(index);
                })},
        {"table longer than a piece",
            u"| a | b |\n|:--|--:|\n"_s
                + repeated(60 * kilobyte, [](int index) { return u"| %1 | **%1** |\n"_s.arg(index); })
                + u"\nAfter\n"_s},
        {"references before and after",
            u"[m]: https://example.com/manual\n\n"_s
                + repeated(
                    54 * kilobyte, [](int index) { return u"Use [the manual][m] and [it] %1.\n\n"_s.arg(index); })
                + u"[it]: https://example.com/it\n"_s},
        {"long fence with lines of another fence",
            paragraphs(10 * kilobyte) + u"~~~python\n"_s
                + repeated(80 * kilobyte, [](int index) { return u"print(%1)\n```\n"_s.arg(index); }) + u"~~~\n\n"_s
                + paragraphs(10 * kilobyte)},
        // More than a patch carries of a text (256 K characters), in blocks of 4 K: the text
        // reaches the page in two patches, the first ending inside a paragraph between a "\r"
        // and its "\n".
        {"line ends of other systems",
            repeated(300 * kilobyte,
                [](int index) {
                    // Every block after the first begins with the "\n" that belongs to the "\r"
                    // ending the block before, so the pair is split at each block's edge. Windows
                    // line ends, a lone "\r" and a null character stand within it.
                    QString block = (index ? u"\nends its paragraph."_s : u"A first paragraph."_s)
                        + u"\r\n\r\nParagraph %1 ends its lines\r\nthe old way,\rand holds a "_s.arg(index) + QChar(0)
                        + u".\r\n\r\n- item\r\n- item\r\n\r\nA line of "_s;
                    // Fills up to 4095 characters and adds the "\r", which makes 4096. 64 such
                    // blocks are exactly 256 K, so a patch of that size ends between "\r" and
                    // "\n".
                    return block + QString(4 * kilobyte - 1 - block.size(), u'w') + u'\r';
                })},
        {"long indented code",
            paragraphs(10 * kilobyte) + repeated(60 * kilobyte, [](int index) { return u"    code %1\n"_s.arg(index); })
                + u"\n"_s + paragraphs(10 * kilobyte)},
    };
    // Each text is drawn twice, once arriving whole and once growing in steps, and must look the
    // same either way.
    for (const auto &[name, text] : texts) {
        QTest::addRow("%s, finished", name) << text << false;
        QTest::addRow("%s, streamed", name) << text << true;
    }
}

void WebTranscriptTest::longTextsDrawAsTheWholeText()
{
    QFETCH(QString, text);
    QFETCH(bool, streamed);
    QList<ChatMessage> messages{message(u"u1"_s, u"user"_s, u"Go"_s), message(u"a1"_s, u"assistant"_s, QString())};
    m_source->chatRows = rows(messages);
    m_source->busy = streamed;
    m_source->activeTurn = u"u1"_s;
    load();
    // Waits until the question is drawn, so the page is up before the long text is sent and gets
    // it as a change.
    QVERIFY(waitFor(u"!!document.querySelector('[data-row-id=\"message:u1\"]:not(.pending)')"_s, true));
    // The finished runs skip this loop. Their text arrives with the single publish below.
    for (qsizetype end = 0; streamed && end < text.size(); end += 3001) {
        messages[1].content = text.first(end);
        m_source->chatRows = rows(messages);
        m_source->publish();
        spinUntil([] { return false; }, 40ms);
    }
    messages[1].content = text;
    m_source->busy = false;
    m_source->chatRows = rows(messages);
    m_source->publish();
    // Worked out in the same page from the text in one go, which is what the pieces have to add up
    // to.
    const QStringList expected = wholeTextBlocks(text);
    // Guards against a script that returned nothing, which an empty page would match.
    QVERIFY(expected.size() > 10);
    // The page draws a long text a few milliseconds a frame.
    spinUntil([&] { return drawnBlocks(u"message:a1"_s) == expected; }, longDrawing);
    const QStringList drawn = drawnBlocks(u"message:a1"_s);
    // Runs before the sizes are compared, so a block missing in the middle is reported at its
    // place. Texts are cut to 300 characters to keep the message readable.
    for (qsizetype index = 0; index < std::min(drawn.size(), expected.size()); ++index)
        QCOMPARE(drawn[index].left(300), expected[index].left(300));
    QCOMPARE(drawn.size(), expected.size());
}

void WebTranscriptTest::longChatArrivesEndFirstAndEndsWhole()
{
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row:not(.pending)').length"_s, 3));

    // About 300 KB: more than one patch carries.
    QList<ChatMessage> messages;
    for (int index = 0; index < 300; ++index) {
        // About 31 characters repeated 32 times make nearly 1000 for each message, and 300
        // messages make the 300 K.
        messages.append(message(u"m%1"_s.arg(index), index % 2 ? u"assistant"_s : u"user"_s,
            u"Message %1 says what it says. "_s.arg(index).repeated(32)));
    }
    // How many rows the page has when the last one first shows.
    evaluate(u"new MutationObserver(() => { if (!window.firstSeen && "
             u"document.querySelector('[data-row-id=\"message:m299\"]'))"
             " window.firstSeen = document.querySelectorAll('#rows .row').length; })"
             ".observe(document.getElementById('rows'), { childList: true, subtree: true }); true"_s);
    // A new session id makes this another chat, not an edit of the one on show, whose three rows
    // have to go.
    m_source->session = u"long"_s;
    m_source->chatRows = rows(messages);
    m_source->publish();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row').length === 300 && "
                    "!document.querySelector('#rows .row.pending')"_s,
        true, longDrawing));
    // Above zero, the observer saw the last message come in; below 300, it came before the chat
    // was complete, so the end of the chat is sent first.
    const int firstSeen = evaluate(u"window.firstSeen"_s).toInt();
    QVERIFY2(firstSeen > 0 && firstSeen < 300, qPrintable(QString::number(firstSeen)));

    // Every row once, in order, with its text: the other chat's rows are gone.
    QStringList expected;
    // Trimmed on both sides, since the repeated sentence ends with a space.
    for (const ChatMessage &sent : std::as_const(messages))
        expected.append(u"message:"_s + sent.id + u' ' + sent.content.trimmed());
    QCOMPARE(evaluate(u"[...document.querySelectorAll('#rows .row')]"
                      ".map(row => row.dataset.rowId + ' ' + row.querySelector('.text').textContent.trim())"_s)
                 .toStringList(),
        expected);
    QVERIFY(waitFor(u"scrollY + innerHeight >= document.documentElement.scrollHeight - 32"_s, true));
}

void WebTranscriptTest::olderRowsAndChangesInTheMiddleKeepTheOrder()
{
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row:not(.pending)').length"_s, 3));
    // One side reads the order from the page, the other works it out anew from the source at each
    // call, so both can be used again after every change.
    const QString shownOrder
        = u"[...document.querySelectorAll('#rows .row')].map(row => row.dataset.rowId).join(' ')"_s;
    const auto expectedOrder = [&] { return TranscriptRowBuilder::pageRowIDs(m_source->chatRows).join(u' '); };

    // Pages of older messages go above the rows shown, each in chunks of its own.
    QList<ChatMessage> older;
    for (int index = 0; index < 300; ++index)
        older.append(message(u"o%1"_s.arg(index), index % 2 ? u"assistant"_s : u"user"_s, u"Older %1"_s.arg(index)));
    // The newer half, o150 to o299, goes in first and the older half above it, as when a user
    // pages back. Together they leave 303 rows in order.
    for (int page = 1; page >= 0; --page) {
        m_source->chatRows.prepend(rows(older.mid(page * 150, 150)));
        m_source->publish();
        QVERIFY(waitFor(shownOrder, expectedOrder(), longDrawing));
    }
    // Then a row leaves the middle and another comes there, and one comes at the end.
    m_source->chatRows.replace(100, 101, {});
    // The two numbers are the start and the end of the range to replace. Being equal, they take
    // nothing out and put x1 in before the row at 200, counted after the removal above.
    m_source->chatRows.replace(200, 200, rows({message(u"x1"_s, u"user"_s, u"In the middle"_s)}));
    m_source->chatRows.append(rows({message(u"x2"_s, u"user"_s, u"At the end"_s)}));
    // Sends the removal and both additions as one change, so the page has to apply them together.
    m_source->publish();
    QVERIFY(waitFor(shownOrder, expectedOrder(), longDrawing));
    // The order can be right while rows still wait to be drawn, so this comes before a text is
    // read.
    QVERIFY(waitFor(u"!document.querySelector('#rows .row.pending')"_s, true, longDrawing));
    QCOMPARE(evaluate(u"document.querySelector('[data-row-id=\"message:o0\"] .text').textContent"_s), u"Older 0"_s);
    // The lists that hold the rows are none empty and none long.
    QCOMPARE(evaluate(u"[...document.querySelectorAll('#rows > ol')]"
                      ".every(list => list.childElementCount > 0 && list.childElementCount <= 128)"_s),
        true);
}

void WebTranscriptTest::pageThatStopsApplyingShowsANotice()
{
    load();
    QVERIFY(waitFor(u"document.querySelectorAll('#rows .row').length"_s, 3));
    // The page reports the error on its console, which arrives here as a critical message. It has
    // to be expected before it is caused.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"transcript: .*broken"_s));
    // Takes from the page the means to add rows to a list while leaving the rest running, so the
    // next change fails within the page.
    evaluate(u"HTMLOListElement.prototype.append = () => { throw new Error('broken'); }"_s);
    m_source->chatRows = rows(conversation + QList{message(u"a2"_s, u"assistant"_s, u"More"_s)});
    m_source->publish();
    // The notice comes through the application some time after the failure, so the test waits for
    // any text and then compares it.
    QVERIFY(spinUntil([&] { return !transcript()->property("renderingError").toString().isEmpty(); }));
    QCOMPARE(transcript()->property("renderingError").toString(),
        u"The conversation renderer stopped responding. Retry to reload it."_s);
}

void WebTranscriptTest::watchdogNoticeWhenThePageNeverSaysReady()
{
    // This page loads without an error but does not report that it is ready.
    load(QUrl(u"qrc:/silent.html"_s));
    auto clock = std::make_shared<TestClock>();
    // The view sits in its host, beside the coordinator.
    auto *coordinator = web()->parent()->parent()->findChild<WebTranscriptCoordinator *>();
    QVERIFY(coordinator);
    // Set right after load(), before events run again, so that the watchdog sleeps on this clock.
    // Time then moves only when the test advances it.
    coordinator->setClock(clock);

    // The watchdog starts once the page has loaded.
    QVERIFY(spinUntil([&] { return clock->pendingSleepCount() == 1; }));
    // The limit is ten seconds. At nine nothing may show, and events are run to let a notice that
    // came too early appear; the tenth second brings it.
    clock->advance(9s);
    drainEvents();
    QCOMPARE(transcript()->property("renderingError").toString(), QString());
    clock->advance(1s);
    QVERIFY(spinUntil([&] { return !transcript()->property("renderingError").toString().isEmpty(); }));
    QCOMPARE(transcript()->property("renderingError").toString(),
        u"The conversation renderer didn’t finish starting. Retry to reload it."_s);
}

void WebTranscriptTest::missingRendererAndRetry()
{
    load(QUrl(u"qrc:/Transcript/nowhere.html"_s));
    const QString missing = u"The bundled transcript renderer is missing."_s;
    QVERIFY(spinUntil([&] { return transcript()->property("renderingError").toString() == missing; }));

    auto *retry = transcript()->findChild<QQuickItem *>(u"chat.transcript.retry"_s);
    QVERIFY(retry && retry->isVisible());
    // Kept only to compare the address with that of the view after the retry.
    QObject *before = web();
    QTest::mouseClick(retry->window(), Qt::LeftButton, {},
        retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    // A single click counts as one reload, and the view has been replaced by the time the click
    // returns.
    QCOMPARE(transcript()->property("reloadRevision").toInt(), 1);
    QVERIFY(web() != before);
    // The address is still missing, so the new view has to come to the same notice by itself.
    QVERIFY(spinUntil([&] { return transcript()->property("renderingError").toString() == missing; }));
}

QTEST_MAIN(WebTranscriptTest)
#include "tst_webtranscript.moc"
