/*
 * Loads a small QML harness around the reply view and checks what the user would see, select and
 * open. Tests set the harness's content property and read the result back from the text edits
 * inside its reply item, one for each piece. Links that would go to the desktop end up in
 * LinkRecorder, which init() registers as the handler and cleanup() removes. A new engine is made
 * for each test, so item and document pointers must not be kept from one test to the next.
 */
#include "RunTask.h"
#include "TestPictures.h"
#include "http/HttpServer.h"
#include "transcript/ReplyDocument.h"
#include "transcript/ReplyTextDocument.h"

#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>

// A static QML plugin has to be named in the program, or the linker may leave it out and the
// harness cannot import the module.
Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

// Receives the links the view opens outside the application.
class LinkRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList opened;

public Q_SLOTS:
    // Must stay a slot taking a QUrl, since QDesktopServices finds it by its name.
    void open(const QUrl &url) { opened.append(url.toString()); }
};

class ReplyTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void contentGivenAtCreationIsShown();
    void selectionSurvivesOnlyUnchangedText();
    void linksOpenOnlyForWebAndMail_data();
    void linksOpenOnlyForWebAndMail();
    void remotePicturesStayLinksAndAreNeverFetched();
    void deepAndLongRepliesShowWhole_data();
    void deepAndLongRepliesShowWhole();

private:
    // The first piece's view, and every piece's, top to bottom.
    QQuickItem *textEdit() const;
    // Looked up afresh at each call, because a change of content may change the pieces.
    QList<QQuickItem *> pieces() const;
    // The text of every piece, one after the other.
    QString piecesText() const;
    // Needs a first piece to exist, so it is called only after content has been shown.
    QTextDocument *document() const;
    QSizeF pictureSize() const;

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine, so it is valid only until the engine is reset or replaced.
    QObject *m_harness = nullptr;
    LinkRecorder m_links;
};

void ReplyTextTest::init()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    // The file and javascript schemes are caught too: a link wrongly let through is then recorded
    // and fails the comparison, and does not reach the desktop.
    for (const QString &scheme : {u"https"_s, u"http"_s, u"mailto"_s, u"file"_s, u"javascript"_s})
        QDesktopServices::setUrlHandler(scheme, &m_links, "open");
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    connect(m_engine.get(), &QQmlEngine::warnings, this, [](const QList<QQmlError> &warnings) {
        // QFAIL marks the test as failed but returns only from this lambda, so the test itself
        // runs on.
        for (const QQmlError &warning : warnings)
            QFAIL(qPrintable(warning.toString()));
    });
    m_engine->load(QUrl(u"qrc:/ReplyTextHarness.qml"_s));
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_harness = m_engine->rootObjects().constFirst();
}

void ReplyTextTest::cleanup()
{
    m_engine.reset();
    m_links.opened.clear();
    for (const QString &scheme : {u"https"_s, u"http"_s, u"mailto"_s, u"file"_s, u"javascript"_s})
        QDesktopServices::unsetUrlHandler(scheme);
}

QQuickItem *ReplyTextTest::textEdit() const
{
    return pieces().value(0);
}

QList<QQuickItem *> ReplyTextTest::pieces() const
{
    auto *reply = m_harness->property("reply").value<QQuickItem *>();
    QList<QQuickItem *> found;
    // The text edits are grandchildren of the reply item. They are recognised by class name
    // because QQuickTextEdit is not part of Qt's public headers.
    for (QQuickItem *child : reply->childItems()) {
        for (QQuickItem *piece : child->childItems()) {
            if (piece->inherits("QQuickTextEdit"))
                found.append(piece);
        }
    }
    // The order of child items need not be the reading order, so the index property decides.
    std::sort(found.begin(), found.end(),
        [](QQuickItem *a, QQuickItem *b) { return a->property("index").toInt() < b->property("index").toInt(); });
    return found;
}

QString ReplyTextTest::piecesText() const
{
    QString text;
    for (QQuickItem *piece : pieces())
        text += piece->property("textDocument").value<QQuickTextDocument *>()->textDocument()->toPlainText();
    return text;
}

QTextDocument *ReplyTextTest::document() const
{
    return textEdit()->property("textDocument").value<QQuickTextDocument *>()->textDocument();
}

QSizeF ReplyTextTest::pictureSize() const
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat())
                return {format.toImageFormat().width(), format.toImageFormat().height()};
        }
    }
    // A default QSizeF counts as empty, which is how a test sees that there is no picture.
    return {};
}

void ReplyTextTest::contentGivenAtCreationIsShown()
{
    // The view is made with its text, as a list makes its rows.
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    // Initial properties count only when set before load. The engine made by init() is replaced
    // here, so the harness has to be fetched again as well.
    m_engine->setInitialProperties({{u"content"_s, u"Some **bold** text"_s}});
    m_engine->load(QUrl(u"qrc:/ReplyTextHarness.qml"_s));
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_harness = m_engine->rootObjects().constFirst();
    QCOMPARE(document()->toPlainText(), u"Some bold text"_s);
}

void ReplyTextTest::selectionSurvivesOnlyUnchangedText()
{
    m_harness->setProperty("content", u"Hello **world**"_s);
    // Read without waiting: a text this short is in the document as soon as the property is set.
    QCOMPARE(document()->toPlainText(), u"Hello world"_s);
    QMetaObject::invokeMethod(textEdit(), "select", Q_ARG(int, 0), Q_ARG(int, 5));

    m_harness->setProperty("content", u"Hello **world**, and more"_s);
    QCOMPARE(document()->toPlainText(), u"Hello world, and more"_s);
    QCOMPARE(textEdit()->property("selectionStart").toInt(), 0);
    QCOMPARE(textEdit()->property("selectionEnd").toInt(), 5);

    // Only "Hel" is shared with the text before, so the selected "Hello" no longer exists and the
    // selection must go.
    m_harness->setProperty("content", u"Help is near"_s);
    QCOMPARE(textEdit()->property("selectionStart").toInt(), 0);
    QCOMPARE(textEdit()->property("selectionEnd").toInt(), 0);
}

void ReplyTextTest::linksOpenOnlyForWebAndMail_data()
{
    QTest::addColumn<QString>("link");
    // What reaches the desktop; empty when nothing opens.
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << u"https://example.com/a"_s << u"https://example.com/a"_s;
    // The address is opened as a parsed URL, which puts the scheme in lower case.
    QTest::newRow("https in capitals") << u"HTTPS://example.com/b"_s << u"https://example.com/b"_s;
    QTest::newRow("http") << u"http://example.com/c"_s << u"http://example.com/c"_s;
    QTest::newRow("mail") << u"mailto:someone@example.com"_s << u"mailto:someone@example.com"_s;
    // The attachment is taken out of the query while the subject stays.
    QTest::newRow("mail with an attachment")
        << u"mailto:someone@example.com?attach=/etc/passwd&subject=Hi"_s << u"mailto:someone@example.com?subject=Hi"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s << QString();
    QTest::newRow("script") << u"javascript:alert(1)"_s << QString();
    QTest::newRow("no scheme") << u"example.com"_s << QString();
}

void ReplyTextTest::linksOpenOnlyForWebAndMail()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    m_harness->setProperty("content", u"[a link](%1)"_s.arg(link));
    // Emits the signal directly, so the handler gets exactly this string, whatever Markdown made
    // of it.
    QMetaObject::invokeMethod(textEdit(), "linkActivated", Q_ARG(QString, link));
    QCOMPARE(m_links.opened, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void ReplyTextTest::remotePicturesStayLinksAndAreNeverFetched()
{
    HttpServer server;
    QVERIFY(server.listen());
    int requests = 0;
    server.setHandler([&](const HttpRequest &, const HttpResponder &responder) {
        ++requests;
        responder.respond(HttpResponse::text(200, "image/png", encodedPicture({2000, 1000}, Qt::darkBlue)));
    });
    const QString address = server.baseUrl().toString() + u"/chart.png"_s;
    m_harness->setProperty("content", u"A chart: ![chart](%1)"_s.arg(address));
    QCOMPARE(document()->toPlainText(), u"A chart: chart"_s);

    // Time for a fetch to land, had one been made: the picture stays its linked alternative text.
    QTest::qWait(300);
    // The counter is local to the test and filled by the server's handler, so even one request
    // would show here.
    QCOMPARE(requests, 0);
    QVERIFY(pictureSize().isEmpty());
    QTextCursor cursor(document());
    // A cursor's character format is that of the character before it. Position 10 lies just after
    // the first letter of the alternative text.
    cursor.setPosition(u"A chart: c"_s.size());
    QCOMPARE(cursor.charFormat().anchorHref(), address);
}

void ReplyTextTest::deepAndLongRepliesShowWhole_data()
{
    QTest::addColumn<QString>("content");
    QString list;
    for (int depth = 0; depth < 3000; ++depth)
        list += QString(depth * 2, u' ') + u"- item %1\n"_s.arg(depth);
    // The 10,000 open brackets are closed one by one, each with its own address, so every link
    // encloses the one before.
    QString links = QString(10000, u'[') + u"x"_s;
    for (int i = 0; i < 10000; ++i)
        links += u"](https://example.com/%1)"_s.arg(i);
    QString prose;
    // Mixes both kinds of line end, a surrogate pair, formats and lists, repeated until there are
    // at least 100,000 characters.
    while (prose.size() < 100000)
        prose
            += u"Some **bold** words, a [link](https://example.com) and a café 🙂 in a paragraph.\r\n\n- an item\n\n"_s;
    QTest::newRow("quotes 10,000 deep") << QString(10000, u'>') + u" deep"_s;
    QTest::newRow("emphasis 10,000 deep") << QString(10000, u'*') + u"deep"_s + QString(10000, u'*');
    QTest::newRow("list 3,000 deep") << list;
    QTest::newRow("links 10,000 deep") << links;
    QTest::newRow("100,000 characters of prose") << prose;
}

// However deep or long, a reply shows whole, in pieces that each stay a few thousand characters,
// read away from the window: none shows before the text is read.
void ReplyTextTest::deepAndLongRepliesShowWhole()
{
    QFETCH(QString, content);
    m_harness->setProperty("content", content);
    auto *reply = m_harness->property("reply").value<QQuickItem *>();
    QCOMPARE(piecesText(), QString());
    // Text alone could be just the first pieces, so the end of filling is awaited too.
    QVERIFY(spinUntil(
        [&] { return !piecesText().isEmpty() && !reply->property("filling").toBool(); }, std::chrono::seconds(60)));

    // The same content read in one go is the reference. Only the text is compared, so the width
    // and the default style do not matter.
    QTextDocument whole;
    makeReplyDocument(whole, content, {}, 300, ReplyTextStyle{});
    // Pieces break lines only where one ends.
    const auto withoutBreaks = [](QString text) { return text.remove(QChar::LineFeed); };
    // piecesText() puts nothing between pieces, so breaks are removed on both sides before
    // comparing.
    QCOMPARE(withoutBreaks(piecesText()), withoutBreaks(whole.toPlainText()));
    for (QQuickItem *piece : pieces()) {
        const QTextDocument *document = piece->property("textDocument").value<QQuickTextDocument *>()->textDocument();
        QVERIFY(document->characterCount() <= 3 * ReplyTextDocument::pieceLength);
    }
    // The pieces also have to give the reply item a height, or their text would be there without
    // taking any room.
    QVERIFY(reply->height() > 0);
}

QTEST_MAIN(ReplyTextTest)
#include "tst_replytext.moc"
