// The archived reader opening a chat whose reply nests as deep as hostile content goes (quotes and
// emphasis 10,000 deep, a list 3,000 deep, links 10,000 and 20,000 deep; paragraphs of thousands of
// links, of bare web addresses, and of emphases), against the same reader opening a
// chat whose reply is ordinary prose of as many characters: from the window's creation until the
// reply's text shows whole and a frame has drawn it, and the longest single step of the GUI
// thread meanwhile (a frame, a timer, a network reply with the work it sets off). Each opening has
// a window of its own; each case opens in several rounds, printed as min/median/max. The simulator
// answers from a thread of its own. Run it on a display:
//   scripts/test-env build/test/bench/bench_archived_reply [rounds]
#include "BareWindow.h"
#include "BenchTiming.h"
#include "QuickTestSupport.h"
#include "SavedServerApp.h"
#include "SimThread.h"
#include "Smoke.h"
#include "StepWatch.h"
#include "lists/OwnedChat.h"
#include "model/ServerWorkspace.h"
#include "transcript/ReplyDocument.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char *const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    required property var chat
    width: 1080
    height: 780
    visible: true
    StackView {
        anchors.fill: parent
        initialItem: ArchivedConversationView {
            chat: window.chat
            server: window.appModel.currentServer
            isPreview: false
        }
    }
}
)";

struct Case
{
    QString name;
    QString reply;
};

// Ordinary paragraphs of prose, as many characters as the text has.
QString proseLike(const QString &text)
{
    QString prose;
    while (prose.size() < text.size())
        prose += u"The release went out to staging first and then to the fleet, region by region. "_s.repeated(6)
            + u"\n\n"_s;
    return prose.left(text.size());
}

QList<Case> hostileCases()
{
    // Nested by indenting, a megabyte of Markdown reaches 1,000 deep, each item a line of its own.
    QString indented;
    for (int depth = 0; depth < 1000; ++depth)
        indented += QString(depth * 2, u' ') + u"- item %1\n"_s.arg(depth);
    const auto nestedLinks = [](int depth) {
        QString links = QString(depth, u'[') + u"x"_s;
        for (int i = 0; i < depth; ++i)
            links += u"](https://example.com/%1)"_s.arg(i);
        return links;
    };
    QString linksInARow;
    QString addresses;
    for (int i = 0; i < 5000; ++i) {
        linksInARow += u"[a](https://example.com/%1) "_s.arg(i);
        addresses += u"https://example.com/%1 "_s.arg(i);
    }
    return {{u"quotes 10,000 deep"_s, QString(10000, u'>') + u" deep"_s},
        {u"emphasis 10,000 deep"_s, QString(10000, u'*') + u"deep"_s + QString(10000, u'*')},
        {u"list 3,000 deep"_s, u"- "_s.repeated(3000) + u"deep"_s}, {u"list 1,000 deep, indented"_s, indented},
        {u"links 10,000 deep"_s, nestedLinks(10000)}, {u"links 20,000 deep"_s, nestedLinks(20000)},
        {u"5,000 links in a row"_s, linksInARow}, {u"5,000 bare addresses"_s, addresses},
        {u"5,000 addresses run on"_s, u"(https://example.com/x"_s.repeated(5000)},
        {u"addresses, then open marks"_s, u"https://a.b "_s.repeated(1000) + u"*a [b "_s.repeated(100000)}};
}

JSONValue seed(const QList<Case> &cases)
{
    JSONArray sessions;
    for (qsizetype index = 0; index < cases.size(); ++index) {
        sessions.append(
            JSONObject{{u"id"_s, u"chat%1"_s.arg(index)}, {u"title"_s, cases[index].name}, {u"archived"_s, true},
                {u"messages"_s,
                    JSONArray{JSONObject{{u"id"_s, u"ask"_s}, {u"role"_s, u"user"_s}, {u"content"_s, u"Show it"_s}},
                        JSONObject{
                            {u"id"_s, u"reply"_s}, {u"role"_s, u"assistant"_s}, {u"content"_s, cases[index].reply}}}}});
    }
    return JSONObject{{u"users"_s, JSONArray{}}, {u"tokens"_s, JSONArray{u"bench-token"_s}},
        {u"profiles"_s, JSONArray{JSONObject{{u"name"_s, u"coder"_s}, {u"sessions"_s, sessions}}}}};
}

// The characters the reply's text shows, line breaks aside: where its pieces meet, they may break a
// paragraph.
qsizetype shownLength(const QString &markdown)
{
    QTextDocument document;
    makeReplyDocument(document, markdown, {}, 736, ReplyTextStyle{QFont(), QFont(), {}, {}, {}, {}, {}});
    return document.toPlainText().remove(u'\n').size();
}

// What the text views of the reply hold together, line breaks aside.
qsizetype heldLength(QQuickItem *item)
{
    qsizetype length = 0;
    if (item->inherits("QQuickTextEdit")) {
        if (auto *document = item->property("textDocument").value<QQuickTextDocument *>())
            length += document->textDocument()->toPlainText().remove(u'\n').size();
    }
    for (QQuickItem *child : item->childItems())
        length += heldLength(child);
    return length;
}

struct Opening
{
    double milliseconds = 0;
    double step = 0;
    QByteArray longestStep;
};

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    StepWatchApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    const int rounds = smokeRun(argc, argv) ? 1 : argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    // Each hostile reply, then ordinary prose of its length.
    QList<Case> cases;
    for (const Case &hostile : hostileCases()) {
        cases.append(hostile);
        cases.append({u"prose as long"_s, proseLike(hostile.reply)});
    }
    SimThread sim(SimData::fromSeed(seed(cases)));
    const QString listenError
        = sim.with([](SimServer &server) { return server.listen() ? QString() : server.listenError(); });
    if (!listenError.isEmpty()) {
        std::fprintf(stderr, "bench_archived_reply: %s\n", qPrintable(listenError));
        return 1;
    }
    SavedServerApp app(sim.with([](SimServer &server) { return server.baseUrl(); }), u"bench-token"_s);
    AppModel &model = *app.model;
    runTask(model.currentServer()->refreshProfiles(false, CancellationToken()));
    QQmlEngine engine;
    QuickTestSupport::prepareEngine(engine);

    const auto open = [&](qsizetype index, qsizetype length) -> std::optional<Opening> {
        const OwnedChat chat{u"coder"_s,
            VoderiSession::fromJson(JSONObject{{u"id"_s, u"chat%1"_s.arg(index)}, {u"title"_s, cases[index].name}})};
        Opening opening;
        QElapsedTimer timer;
        timer.start();
        application.startSteps();
        QQmlComponent component(&engine);
        component.setData(hostQml, QUrl(u"qrc:/bench/host.qml"_s));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{u"appModel"_s, QVariant::fromValue(&model)}, {u"chat"_s, QVariant::fromValue(chat)}})));
        if (!window)
            return std::nullopt;
        const bool shown = spinUntil(
            [&] {
                // Counted once no more pieces are to come.
                QQuickItem *reply = QuickTestSupport::findItem(u"chat.reply.text.reply"_s);
                return reply && !reply->property("filling").toBool() && heldLength(reply) == length;
            },
            std::chrono::seconds(120));
        if (!shown)
            return std::nullopt;
        awaitFrame(window.get());
        opening.milliseconds = double(timer.nsecsElapsed()) / 1e6;
        opening.step = application.stopSteps();
        opening.longestStep = application.longestStep();
        window.reset();
        drainEvents();
        return opening;
    };

    std::printf("%-24s %-16s %28s %28s\n", "", "", "shown whole (ms)", "longest GUI step (ms)");
    std::printf("%-24s %-16s %28s %28s\n", "", "", "min / median / max", "min / median / max");
    for (qsizetype index = 0; index < cases.size(); ++index) {
        const qsizetype length = shownLength(cases[index].reply);
        std::vector<double> times;
        std::vector<double> steps;
        QByteArray longest;
        double longestStep = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::optional<Opening> opening = open(index, length);
            if (!opening) {
                std::fprintf(stderr, "bench_archived_reply: %s did not show whole\n", qPrintable(cases[index].name));
                return 1;
            }
            times.push_back(opening->milliseconds);
            steps.push_back(opening->step);
            if (opening->step > longestStep) {
                longestStep = opening->step;
                longest = opening->longestStep;
            }
        }
        const Spread time = spreadOf(times);
        const Spread step = spreadOf(steps);
        std::printf("%-24s %7lld chars   %8.0f / %7.0f / %7.0f   %8.1f / %7.1f / %7.1f   (%s)\n",
            qPrintable(cases[index].name), static_cast<long long>(cases[index].reply.size()), time.min, time.median,
            time.max, step.min, step.median, step.max, longest.constData());
        std::fflush(stdout);
    }
    return 0;
}
