// The archived chats sheet and its reader against voderi-sim, driven by objectName: an archived
// chat opens read-only in the native rows (messages, reasoning and tools collapsed until opened,
// attachment tiles, hand-off cards) and is restored from the reader; a failed read shows its alert
// and leaves the reader usable; each kind of attachment opens the preview sheet with its view, and
// a tile whose bytes fail to load says so and loads them again when opened; server texts with
// markup stay text and fetch nothing. Any QML warning fails.
#include "AppFixture.h"
#include "LoopbackListener.h"
#include "MarkupSeed.h"
#include "QuickTestSupport.h"
#include "ReaderRows.h"
#include "RichTextWalk.h"
#include "TestFiles.h"
#include "chat/ArchivedConversationReader.h"
#include "conversation/Conversation.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

const char *const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    width: 420
    height: 720
    visible: true

    ConversationListPane {
        anchors.fill: parent
        model: window.appModel
        server: window.appModel.currentServer
    }
}
)";

// An archived chat of the bot coder with every kind of row and five attachments: a picture, a PDF
// of three pages, a JSON file, a file of a type without a view, and a picture the server lacks.
const QString archivedChat = u"old"_s;

JSONArray archivedMessages()
{
    const auto file = [](const QString &name, const QString &mime) {
        return JSONObject{{u"path"_s, u"/files/"_s + name}, {u"name"_s, name}, {u"mime"_s, mime}};
    };
    const QString handoffArguments
        = QString::fromUtf8(JSONValue(JSONObject{{u"target"_s, u"writer"_s}, {u"message"_s, u"Draft it"_s}}).toJson());
    return {
        JSONObject{{u"id"_s, u"m1"_s}, {u"role"_s, u"user"_s}, {u"content"_s, u"Here are the files"_s},
            {u"attachments"_s,
                JSONArray{file(u"picture.png"_s, u"image/png"_s), file(u"report.pdf"_s, u"application/pdf"_s),
                    file(u"data.json"_s, u"application/json"_s), file(u"archive.zip"_s, u"application/zip"_s),
                    file(u"missing.png"_s, u"image/png"_s)}}},
        JSONObject{{u"id"_s, u"m2"_s}, {u"role"_s, u"assistant"_s}, {u"content"_s, QString()},
            {u"reasoning"_s, u"Looking at them"_s},
            {u"tool_calls"_s,
                JSONArray{JSONObject{{u"id"_s, u"t1"_s}, {u"type"_s, u"function"_s},
                              {u"function"_s, JSONObject{{u"name"_s, u"read_file"_s}, {u"arguments"_s, u"{}"_s}}}},
                    JSONObject{{u"id"_s, u"t2"_s}, {u"type"_s, u"function"_s},
                        {u"function"_s,
                            JSONObject{{u"name"_s, u"message_agent"_s}, {u"arguments"_s, handoffArguments}}}}}}},
        JSONObject{{u"id"_s, u"m3"_s}, {u"role"_s, u"tool"_s}, {u"tool_call_id"_s, u"t1"_s},
            {u"tool_name"_s, u"read_file"_s}, {u"content"_s, u"four files"_s}},
        JSONObject{{u"id"_s, u"m4"_s}, {u"role"_s, u"tool"_s}, {u"tool_call_id"_s, u"t2"_s},
            {u"tool_name"_s, u"message_agent"_s}, {u"content"_s, u"sent"_s}},
        JSONObject{{u"id"_s, u"m5"_s}, {u"role"_s, u"assistant"_s}, {u"content"_s, u"All **four** read."_s}},
    };
}

struct ArchiveFixture : AppFixture
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    ServerWorkspace *server = nullptr;

    ArchiveFixture() { QuickTestSupport::prepareEngine(engine); }

    ~ArchiveFixture()
    {
        window.reset();
        if (server)
            server->close();
        drainEvents();
        model.reset();
        drainEvents();
    }

    void addArchivedChat()
    {
        SimSession session;
        session.id = archivedChat;
        session.profile = u"coder"_s;
        session.title = u"Old plans"_s;
        session.lastActive = 5000;
        session.archived = true;
        session.messages = archivedMessages();
        sim.sim->data().sessions.append(session);
        auto &files = sim.sim->data().files;
        files.insert(u"/files/picture.png"_s, {u"image/png"_s, TestFiles::png({300, 200}, Qt::darkGreen)});
        files.insert(u"/files/report.pdf"_s, {u"application/pdf"_s, TestFiles::pdf(3)});
        files.insert(u"/files/data.json"_s, {u"application/json"_s, R"({"files": 4})"_ba});
        files.insert(u"/files/archive.zip"_s, {u"application/zip"_s, QByteArray(2048, 'z')});
    }

    void open(bool preview = false)
    {
        if (!preview)
            addSavedConnection(u"Lab"_s, SimFixture::tokenCredentials());
        start();
        if (preview)
            model->enterPreview();
        server = preview ? model->currentServer() : loadedServer();
        QVERIFY(server);
        QQmlComponent component(&engine);
        component.setData(hostQml, QUrl(u"qrc:/tests/archive.qml"_s));
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(model.get())}})));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Opens the archived chats and, once they are listed, the chat in the reader.
    void openReader(const QString &profileID, const QString &sessionID, const std::function<void()> &listed = {})
    {
        click(findItem(u"chats.archived"_s));
        // Tall enough for every row of these chats: the reader makes its rows only as they come into
        // sight, and a click must land inside the window.
        QVERIFY(spinUntil([] { return findObject(u"chats.archivedSheet"_s) != nullptr; }));
        findObject(u"chats.archivedSheet"_s)->setProperty("height", 1800);
        const QString row = u"archive.row."_s + profileID + u'.' + sessionID;
        // Laid out within the window: a long title first widens the row until the list's layout runs.
        QVERIFY(spinUntil([&] {
            QQuickItem *item = findItem(row);
            return item && isShown(item) && item->width() <= item->window()->width();
        }));
        if (listed)
            listed();
        click(findItem(row));
        QVERIFY(spinUntil([] { return isShown(u"archive.reader"_s); }));
    }

    ArchivedConversationReader *reader() const
    {
        QObject *view = findObject(u"archive.reader"_s);
        return view ? view->property("reader").value<ArchivedConversationReader *>() : nullptr;
    }

    // The id of the turn whose reasoning and tools a row shows.
    QString activityTurn() const
    {
        for (const ChatRow &row : reader()->conversation()->rows()) {
            if (row.content.activity())
                return row.turnID;
        }
        return {};
    }

    int fileReads(const QString &path) const
    {
        int count = 0;
        for (const HttpRequest &request : sim.sim->requests()) {
            if (request.path.endsWith("/api/fs/read-data-url")
                && request.query.queryItemValue(u"path"_s, QUrl::FullyDecoded) == path)
                ++count;
        }
        return count;
    }

    QString text(const QString &objectName) const
    {
        QObject *object = findObject(objectName);
        if (!object)
            return {};
        const QString plain = object->property("plainText").toString();
        return plain.isEmpty() ? object->property("text").toString() : plain;
    }

    // Opens a tile's preview, waits for the view of that kind, and closes it.
    void preview(const QString &name, const QString &content)
    {
        click(findItem(u"chat.attachment.preview."_s + name));
        QVERIFY2(spinUntil([&] { return isShown(u"attachment.preview.content."_s + content); }), qPrintable(name));
        QCOMPARE(text(u"attachment.preview.title"_s), name);
    }
    void closePreview()
    {
        click(findItem(u"attachment.preview.done"_s));
        QVERIFY(spinUntil([] { return !findObject(u"attachment.preview.sheet"_s); }));
    }
};

} // namespace

class ArchivedChatsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    void cleanup()
    {
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void archivedChatReadsInNativeRowsAndRestores()
    {
        ArchiveFixture fixture;
        fixture.addArchivedChat();
        fixture.open();
        fixture.openReader(u"coder"_s, archivedChat);
        QVERIFY(spinUntil([&] { return isShown(u"archive.reader.rows"_s); }));

        QCOMPARE(findObject(u"chats.archivedHeader"_s)->property("title").toString(), u"Old plans"_s);
        QCOMPARE(findObject(u"chats.archivedHeader"_s)->property("subtitle").toString(), u"Archived \u00B7 Coder"_s);
        QVERIFY(isShown(u"archive.reader.banner"_s));
        QVERIFY(findObject(u"archive.restore"_s)->property("enabled").toBool());
        QVERIFY(!isShown(u"chat.send"_s));

        // The messages, the reply's Markdown, and the hand-off card of the message_agent call.
        QVERIFY(spinUntil([] { return isShown(u"chat.user.m1"_s) && isShown(u"chat.reply.m5"_s); }));
        QVERIFY(isShown(u"chat.handoff.t2"_s));

        // Reasoning and tools are collapsed until opened, and close again.
        const QString turn = fixture.activityTurn();
        QVERIFY(!turn.isEmpty());
        QVERIFY(isShown(u"chat.reasoning."_s + turn));
        QVERIFY(!isShown(u"chat.tool.t1"_s));
        click(findItem(u"chat.reasoning.toggle."_s + turn));
        QVERIFY(spinUntil([] { return isShown(u"chat.tool.t1"_s); }));
        click(findItem(u"chat.reasoning.toggle."_s + turn));
        QVERIFY(spinUntil([] { return !isShown(u"chat.tool.t1"_s); }));

        // Each tile fetched its bytes once and shows their size, or the failure.
        QVERIFY(spinUntil([&] {
            return fixture.text(u"chat.attachment.status.picture.png"_s).endsWith(u"bytes"_s)
                || fixture.text(u"chat.attachment.status.picture.png"_s).endsWith(u"KB"_s);
        }));
        QVERIFY(spinUntil([&] {
            return fixture.text(u"chat.attachment.status.missing.png"_s)
                == u"Preview unavailable \u00B7 click to retry"_s;
        }));
        QCOMPARE(fixture.text(u"chat.attachment.status.archive.zip"_s), u"2 KB"_s);
        QCOMPARE(fixture.fileReads(u"/files/picture.png"_s), 1);
        QCOMPARE(fixture.fileReads(u"/files/missing.png"_s), 1);

        // Restore: the reader closes, the chat is back among the bot's chats and leaves the list.
        click(findItem(u"archive.restore"_s));
        QVERIFY(spinUntil([&] { return !fixture.sim.sim->data().session(archivedChat)->archived; }));
        QVERIFY(spinUntil([] { return !isShown(u"archive.reader"_s); }));
        QVERIFY(spinUntil([] { return isShown(u"archive.empty"_s); }));
    }

    // Widened and narrowed, the rows stay in a centred column at most 800 wide with 20 on each
    // side, inside the reader.
    void theColumnFollowsTheReadersWidth_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("widened") << QList<int>{560, 1400};
        QTest::newRow("narrowed") << QList<int>{1400, 500};
    }

    void theColumnFollowsTheReadersWidth()
    {
        QFETCH(QList<int>, widths);
        ArchiveFixture fixture;
        fixture.addArchivedChat();
        fixture.open();
        fixture.openReader(u"coder"_s, archivedChat);
        QVERIFY(spinUntil([] { return isShown(u"chat.reply.m5"_s); }));
        auto *rows = qobject_cast<QQuickItem *>(findObject(u"archive.reader.rows"_s));
        const auto row = [rows] {
            QQuickItem *item = findItem(u"chat.reply.m5"_s);
            const QQuickItem *content = rows->property("contentItem").value<QQuickItem *>();
            while (item && item->parentItem() != content)
                item = item->parentItem();
            return item;
        };
        for (const int width : widths) {
            findObject(u"chats.archivedSheet"_s)->setProperty("width", width);
            QVERIFY(spinUntil([&] { return qFuzzyCompare(rows->width(), qreal(width)); }));
            const qreal column = std::min<qreal>(width, 800);
            const auto drawn
                = [&] { return row()->mapRectToItem(rows, QRectF(0, 0, row()->width(), row()->height())); };
            QVERIFY(spinUntil([&] { return qFuzzyCompare(drawn().width(), column - 40); }));
            QCOMPARE(drawn().left(), (width - column) / 2 + 20);
        }
    }

    void everyKindOfAttachmentOpensItsView()
    {
        ArchiveFixture fixture;
        fixture.addArchivedChat();
        fixture.open();
        fixture.openReader(u"coder"_s, archivedChat);
        QVERIFY(spinUntil([] { return isShown(u"chat.attachment.preview.report.pdf"_s); }));
        QVERIFY(spinUntil([&] { return fixture.text(u"chat.attachment.status.report.pdf"_s).endsWith(u"KB"_s); }));

        fixture.preview(u"picture.png"_s, u"picture"_s);
        QCOMPARE(findObject(u"attachment.preview.picture"_s)->property("imageSize").toSize(), QSize(300, 200));
        fixture.closePreview();

        fixture.preview(u"report.pdf"_s, u"pdf"_s);
        QCOMPARE(findObject(u"attachment.preview.pdf"_s)->property("count").toInt(), 3);
        QVERIFY(spinUntil([] {
            QObject *page = findObject(u"attachment.preview.pdf.page.0"_s);
            return page && page->property("isDrawn").toBool();
        }));
        fixture.closePreview();

        fixture.preview(u"data.json"_s, u"text"_s);
        fixture.closePreview();

        fixture.preview(u"archive.zip"_s, u"fallback"_s);
        QCOMPARE(findObject(u"attachment.preview.fallback"_s)->property("description").toString(),
            u"2 KB \u00B7 application/zip"_s);
        fixture.closePreview();

        // The missing picture's tile failed once; opening it loads again, and once it is there the
        // sheet shows it.
        QVERIFY(spinUntil([&] { return fixture.fileReads(u"/files/missing.png"_s) == 1; }));
        fixture.sim.sim->injectFault(
            SimFault::withStatus(500, R"({"detail": "Disk on fire"})"_ba), 1, u"api/fs/read-data-url"_s, "GET");
        click(findItem(u"chat.attachment.preview.missing.png"_s));
        QVERIFY(spinUntil([] { return isShown(u"attachment.preview.content.unavailable"_s); }));
        QCOMPARE(fixture.fileReads(u"/files/missing.png"_s), 2);
        QVERIFY(isShown(u"attachment.preview.retry"_s));
        fixture.sim.sim->data().files.insert(
            u"/files/missing.png"_s, {u"image/png"_s, TestFiles::png({40, 30}, Qt::red)});
        click(findItem(u"attachment.preview.retry"_s));
        QVERIFY(spinUntil([] { return isShown(u"attachment.preview.content.picture"_s); }));
        QCOMPARE(fixture.fileReads(u"/files/missing.png"_s), 3);
        fixture.closePreview();
        QVERIFY(spinUntil([&] {
            return fixture.text(u"chat.attachment.status.missing.png"_s).endsWith(u"bytes"_s)
                || fixture.text(u"chat.attachment.status.missing.png"_s).endsWith(u"KB"_s);
        }));
    }

    void failedReadShowsTheErrorAndKeepsTheReaderUsable()
    {
        ArchiveFixture fixture;
        fixture.addArchivedChat();
        fixture.open();
        // The list read the chat's newest reply already; the reader's read fails.
        fixture.openReader(u"coder"_s, archivedChat, [&] {
            fixture.sim.sim->injectFault(SimFault::withStatus(500, R"({"detail": "Database away"})"_ba), 1,
                u"api/sessions/"_s + archivedChat + u"/messages"_s, "GET");
        });

        QVERIFY(spinUntil([] { return isShown(u"archive.reader.errorAlert.ok"_s); }));
        QVERIFY(fixture.text(u"archive.reader.errorAlert.message"_s).contains(u"Database away"_s));
        click(findItem(u"archive.reader.errorAlert.ok"_s));
        QVERIFY(spinUntil([] { return !isShown(u"archive.reader.errorAlert.ok"_s); }));
        QCOMPARE(fixture.reader()->state(), u"nothing"_s);
        QVERIFY(!isShown(u"archive.reader.loading"_s));
        QVERIFY(!isShown(u"archive.reader.rows"_s));
        QVERIFY(findObject(u"archive.restore"_s)->property("enabled").toBool());

        // Back to the list, and in again: this time the chat reads.
        click(findItem(u"archive.back"_s));
        QVERIFY(spinUntil([] { return !isShown(u"archive.reader"_s); }));
        click(findItem(u"archive.row.coder."_s + archivedChat));
        QVERIFY(spinUntil([] { return isShown(u"chat.reply.m5"_s); }));
    }

    void previewModeReadsTheSampleArchiveAndSendsNothing()
    {
        ArchiveFixture fixture;
        fixture.open(true);
        fixture.openReader(u"default"_s, u"preview-archived-default"_s);
        QVERIFY(spinUntil([] { return isShown(u"chat.attachment.preview.notes.txt"_s); }));
        QVERIFY(fixture.text(u"chat.attachment.status.notes.txt"_s).endsWith(u"bytes"_s));
        fixture.preview(u"notes.txt"_s, u"text"_s);
        fixture.closePreview();
        QCOMPARE(fixture.sim.sim->requests().size(), 0);
    }

    void markupInTheArchivedChatStaysText()
    {
        LoopbackListener listener;
        MarkupSeed markup(listener.url());
        ArchiveFixture fixture;
        fixture.sim.sim->data() = SimData::fromSeed(markup.seed());
        fixture.open();
        fixture.openReader(QString::fromLatin1(MarkupSeed::namedBot), QString::fromLatin1(MarkupSeed::archivedChat));
        QVERIFY(spinUntil([] { return isShown(u"archive.reader.rows"_s); }));
        // Every row, its reasoning and tools and its hand-off opened, in sight one after the other.
        const QString toggle = u"chat.reasoning.toggle."_s + fixture.activityTurn();
        QVERIFY(revealReaderRow(toggle));
        click(findItem(toggle));
        QVERIFY(revealReaderRow(u"chat.handoff.toggle.t2"_s));
        click(findItem(u"chat.handoff.toggle.t2"_s));
        for (const QString &row :
            {u"chat.user.m1"_s, u"chat.tool.t1"_s, u"chat.handoff.t2"_s, u"chat.reply.m6"_s, u"chat.user.m7"_s}) {
            QVERIFY2(revealReaderRow(row), qPrintable(row));
            const QStringList rich = QuickTestSupport::richTextItems();
            QVERIFY2(rich.isEmpty(), qPrintable(row + u": "_s + rich.join(u"; "_s)));
        }
        const QString tile = u"chat.attachment.preview."_s + MarkupSeed::attachmentName;
        QVERIFY(revealReaderRow(tile));
        QVERIFY(findObject(tile)->property("name").toString().contains(u"<U+202E>"_s));
        click(findItem(tile));
        QVERIFY(spinUntil([] { return isShown(u"attachment.preview.content.unavailable"_s); }));
        QVERIFY(fixture.text(u"attachment.preview.title"_s).contains(u"<U+202E>"_s));

        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        QCOMPARE(listener.requests(), QStringList());
    }
};

QTEST_MAIN(ArchivedChatsTest)
#include "tst_archivedchats.moc"
