// Draws the transcript page and the reply text with sample conversations, in light and dark, and
// saves screenshots to the folder given as the first argument. Run it under a display (xvfb-run):
//   scripts/test-env build/dev/tests/app/transcript/transcript_gallery /tmp/transcript-shots
#include "FakeTranscriptSource.h"
#include "HarnessPage.h"
#include "RunTask.h"
#include "TestPictures.h"
#include "TranscriptTestRows.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

// Refers to the plugin by name so that the linker keeps it when it is linked statically; it has to
// stand outside any namespace.
Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;
using namespace TranscriptTestRows;

namespace {

// The %1 in the last line is the place for a base64 picture, so each user of this text calls arg()
// on it. Any other percent sign followed by a digit would be taken for a place too.
const QString reply = uR"(## Setting up the build

Install the toolchain first, then configure **once** with *Ninja*. The `scripts/setup` step is idempotent.

```cpp
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // a deliberately long line that has to scroll sideways rather than wrap in the code block
    return app.exec();
}
```

| Target | Kind | Seconds | Notes |
|:---|:---:|---:|---|
| VellastromApp | library | 41.2 | the QML module's backing library |
| tst_webtranscript | test | 3.1 | offscreen, real page |
| **total** | | 44.3 | |

1. Configure the build
2. Build the library
   - with `-j3`
   - and `ccache`
3. Run the tests

Steps split by code blocks keep their numbers:

1. Configure

```sh
cmake -B build
```

2. Build

```sh
cmake --build build
```

3. Test

> A quote with `inline code` and a [link](https://example.com/docs).

A very long link that must wrap: https://example.com/a/very/long/path/that/keeps/going/and/going/without/any/spaces/at/all/so/it/has/to/break/somewhere/index.html

A picture from the web stays a link: ![architecture diagram](https://example.com/diagram.png) and an inline one: ![dot](data:image/png;base64,%1)
)"_s;

// The ids matter: sampleTools() and the active turn refer to "u2". The third file's name holds
// U+202E, which reverses the text after it, so that drawn as it is "fdp.exe" reads as "exe.pdf".
QList<ChatMessage> sampleConversation()
{
    const QByteArray dot = encodedPicture({24, 24}, QColor(220, 80, 60));
    return {
        message(u"u1"_s, u"user"_s, u"How do I build this?\nAnd what about `<script>alert(1)</script>`?"_s,
            {attachment(u"p1"_s, u"screenshot.png"_s, u"image/png"_s, encodedPicture({800, 500}, QColor(70, 130, 180))),
                attachment(u"f1"_s, u"build-log-with-a-rather-long-file-name.txt"_s, u"text/plain"_s, "log"_ba),
                attachment(u"f2"_s, u"invoice\u202Efdp.exe"_s, u"application/pdf"_s, "%PDF"_ba)}),
        message(u"a1"_s, u"assistant"_s, reply.arg(QString::fromLatin1(dot.toBase64()))),
        message(u"u2"_s, u"user"_s, u"Thanks! Ask the scout to check the CI."_s),
        message(u"a2"_s, u"assistant"_s, u"[Message from agent 'scout']: CI is green on all three jobs."_s),
        message(u"a3"_s, u"assistant"_s, u"The scout reports **green**. Streaming a longer answer now"_s),
    };
}

ChatTurn::LiveTools sampleTools()
{
    // The key is the id of the user message whose turn the tools join. The first two tools carry a
    // result and the last two have none yet, so one picture shows both states.
    return {{u"u2"_s,
        {ToolActivity(u"t1"_s, u"c1"_s, u"terminal"_s, u"ctest --output-on-failure"_s, u"100% tests passed"_s, true,
             false, JSONValue()),
            ToolActivity(u"t2"_s, u"c2"_s, u"read_file"_s, u"README.md"_s, u"No such file"_s, true, true, JSONValue()),
            ToolActivity(u"t3"_s, u"c3"_s, u"message_agent"_s, u"check CI"_s, std::nullopt, false, false,
                JSONValue(JSONObject{{u"target"_s, u"@scout"_s}, {u"message"_s, u"Check the CI"_s}})),
            ToolActivity(u"t4"_s, u"c4"_s, u"web_search"_s, u"qt webengine transparent"_s, std::nullopt, false, false,
                JSONValue())}}};
}

QVariantMap appearance(bool dark)
{
    // Takes channels from 0 to 255 but opacity from 0 to 1, and scales only the channels.
    const auto rgba = [](int r, int g, int b, double a = 1) {
        return QVariant(QColor::fromRgbF(r / 255.0, g / 255.0, b / 255.0, a));
    };
    // Both themes must define the same eight names; a new colour has to be added to both.
    QVariantMap colours = dark
        ? QVariantMap{{u"text"_s, rgba(235, 235, 240)}, {u"secondary-text"_s, rgba(152, 152, 160)},
            {u"link"_s, rgba(100, 170, 255)}, {u"accent"_s, rgba(100, 170, 255)},
            {u"bubble"_s, rgba(100, 170, 255, 0.22)}, {u"card"_s, rgba(255, 255, 255, 0.06)},
            {u"code-background"_s, rgba(255, 255, 255, 0.08)}, {u"separator"_s, rgba(255, 255, 255, 0.16)}}
        : QVariantMap{{u"text"_s, rgba(29, 29, 31)}, {u"secondary-text"_s, rgba(110, 110, 115)},
            {u"link"_s, rgba(10, 100, 216)}, {u"accent"_s, rgba(10, 100, 216)}, {u"bubble"_s, rgba(10, 100, 216, 0.12)},
            {u"card"_s, rgba(0, 0, 0, 0.04)}, {u"code-background"_s, rgba(0, 0, 0, 0.05)},
            {u"separator"_s, rgba(0, 0, 0, 0.12)}};
    return {{u"dark"_s, dark}, {u"colors"_s, colours}};
}

// Drops the answer but still waits for it, so that the script has run before the next step takes a
// picture.
void run(QObject *harness, const QString &script)
{
    HarnessPage::evaluate(harness, script);
}

void save(QQuickWindow *window, const QString &path)
{
    // Let the page and the scene settle before the picture is taken.
    spinUntil([] { return false; }, std::chrono::milliseconds(800));
    // The wait above has a condition that never holds, so it lasts its full 800 ms. The file
    // format follows from the path's ending.
    window->grabWindow().save(path);
    qInfo("saved %s", qPrintable(path));
}

void shootTranscript(const QDir &folder, bool dark)
{
    // Declared before the engine so that it is destroyed after it: the QML scene holds a plain
    // pointer to this source.
    FakeTranscriptSource source;
    source.chatRows = rows(sampleConversation(), sampleTools());
    source.busy = true;
    // Names the turn that sampleTools() fills, so the unfinished tools belong to the turn in
    // progress.
    source.activeTurn = u"u2"_s;
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    // Initial properties only reach objects created later, so they are set before load(). The cast
    // stores the pointer under its base type, TranscriptSource.
    engine.setInitialProperties({{u"source"_s, QVariant::fromValue(static_cast<TranscriptSource *>(&source))},
        {u"appearance"_s, appearance(dark)}});
    engine.load(QUrl(u"qrc:/TranscriptHarness.qml"_s));
    // When loading fails there is no root object; value(0) then gives null instead of failing on
    // an empty list, and the check below ends the program.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        qFatal("the harness did not load");
    window->resize(760, 1400);
    // Ready means at least one row and none pending. The count is needed because a page without
    // rows has no pending row either.
    spinUntil(
        [&] {
            return HarnessPage::evaluate(window,
                u"document.querySelectorAll('#rows .row').length > 0 && !document.querySelector('#rows .row.pending')"_s)
                .toBool();
        },
        std::chrono::seconds(30));
    const QString theme = dark ? u"dark"_s : u"light"_s;
    run(window, u"window.scrollTo(0, 0)"_s);
    save(window, folder.filePath(u"transcript-%1-top.png"_s.arg(theme)));
    // The details are opened first, as that makes the page taller; the browser then limits the
    // huge offset to the new bottom.
    run(window, u"document.querySelectorAll('details').forEach(d => d.open = true); window.scrollTo(0, 1e6)"_s);
    save(window, folder.filePath(u"transcript-%1-bottom.png"_s.arg(theme)));
    window->resize(420, 900);
    run(window, u"window.scrollTo(0, 0)"_s);
    save(window, folder.filePath(u"transcript-%1-narrow.png"_s.arg(theme)));
}

// A long reply drawn in pieces: a place in its middle where pieces meet, and its end.
void shootLongReply(const QDir &folder, bool dark)
{
    QString text;
    // Repeats the sample until it has at least 400 × 1024 characters. The blank line after each
    // copy makes the next heading start a block of its own.
    for (int part = 0; text.size() < 400 * 1024; ++part)
        text += reply.arg(QString::fromLatin1(encodedPicture({24, 24}, QColor(220, 80, 60)).toBase64())) + u"\n\n"_s;
    QString code;
    for (int line = 0; code.size() < 120 * 1024; ++line)
        code += u"    let value%1 = compute(%1); // a long block of code cut between pieces\n"_s.arg(line);
    // The closing words are the mark that the wait below looks for, so they must stay last in the
    // text.
    text += u"```rust\nfn main() {\n"_s + code + u"}\n```\n\nThe end."_s;
    FakeTranscriptSource source;
    source.chatRows = rows({message(u"u1"_s, u"user"_s, u"Write it all"_s), message(u"a1"_s, u"assistant"_s, text)});
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    engine.setInitialProperties({{u"source"_s, QVariant::fromValue(static_cast<TranscriptSource *>(&source))},
        {u"appearance"_s, appearance(dark)}});
    engine.load(QUrl(u"qrc:/TranscriptHarness.qml"_s));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        qFatal("the harness did not load");
    window->resize(840, 560);
    // Until the reply element exists the script falls back to an empty text, which gives false
    // instead of a script error.
    spinUntil(
        [&] {
            return HarnessPage::evaluate(window,
                u"(document.querySelector('.markdown') || {textContent: ''}).textContent.endsWith('The end.')"_s)
                .toBool();
        },
        std::chrono::seconds(60));
    const QString theme = dark ? u"dark"_s : u"light"_s;
    save(window, folder.filePath(u"transcript-%1-long-end.png"_s.arg(theme)));
    // Where a piece inside the long code block begins.
    run(window, u"document.querySelector('.piece.continued').scrollIntoView({block: 'center'})"_s);
    save(window, folder.filePath(u"transcript-%1-long-cut.png"_s.arg(theme)));
}

// Draws the same sample without a transcript source, through the reply item of its own harness, so
// the two renderings can be compared.
void shootReplyText(const QDir &folder, bool dark)
{
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    engine.load(QUrl(u"qrc:/ReplyTextHarness.qml"_s));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        qFatal("the reply text harness did not load");
    // This harness gets no appearance map, so the background, label and link colours are set one
    // by one. The label and link values repeat those in appearance() and have to be changed
    // together with them.
    window->setColor(dark ? QColor(30, 30, 30) : QColor(250, 250, 250));
    auto *text = window->property("reply").value<QQuickItem *>();
    text->setProperty("labelColor", dark ? QColor(235, 235, 240) : QColor(29, 29, 31));
    text->setProperty("linkColor", dark ? QColor(100, 170, 255) : QColor(10, 100, 216));
    window->setProperty("textWidth", 680);
    window->setProperty(
        "content", reply.arg(QString::fromLatin1(encodedPicture({24, 24}, QColor(220, 80, 60)).toBase64())));
    window->resize(720, 1000);
    save(window, folder.filePath(u"reply-text-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt WebEngine has to be initialized before the application object is created.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    if (argc < 2)
        qFatal("usage: transcript_gallery <folder>");
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder and any missing parents, since saving a picture does not.
    folder.mkpath(u"."_s);
    // Each theme gives six pictures: three of the transcript, two of the long reply and one of the
    // reply text. No event loop is started here; the waits inside the functions keep the scenes
    // going.
    for (const bool dark : {false, true}) {
        shootTranscript(folder, dark);
        shootLongReply(folder, dark);
        shootReplyText(folder, dark);
    }
    return 0;
}
