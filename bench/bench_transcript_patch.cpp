// The application's side of keeping the transcript page in step: one push builds every page row
// from the chat's rows, compares them with what the page has applied, encodes the patch as JSON
// and records it once the page has applied it. Measured for a chat of 1,000 rows, which reaches
// the page over several patches, and per frame while a reply of 100 KB streams at its end (the
// streaming row is resent whole every frame). --smoke runs each measure a few times.
#include "BenchTiming.h"
#include "RunTask.h"
#include "Smoke.h"
#include "TestClock.h"
#include "TranscriptFixtures.h"
#include "transcript/TranscriptPage.h"
#include "transcript/TranscriptPatchEngine.h"

#include <QGuiApplication>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Applies every patch at once.
class InstantPage : public TranscriptPage
{
public:
    void update(const QString &patch, std::function<void(bool)> done) override
    {
        lastBytes = patch.toUtf8().size();
        ++updates;
        done(true);
    }
    void showLatest() override { }

    qsizetype lastBytes = 0;
    int updates = 0;
};

QList<ChatRow> chatRows(int count)
{
    return ChatRow::project(ChatTurn::group(toolHeavyChat(count * 4), {})).first(count);
}

struct Bench
{
    Bench()
    {
        document.session = u"C0:bot:s1"_s;
        document.profileName = u"Bot"_s;
        engine.setDocument(document);
        engine.receive(QJsonObject{{u"kind"_s, u"ready"_s}});
        push();
    }

    // One coalesced push of the document as it is now.
    void push()
    {
        engine.setDocument(document);
        clock->advance(33ms);
        QCoreApplication::processEvents();
    }

    // Pushes until the page holds the whole document; returns how many patches went out.
    int settle()
    {
        const int first = page.updates;
        for (int before = -1; before != page.updates;) {
            before = page.updates;
            push();
        }
        return page.updates - first;
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    InstantPage page;
    TranscriptPatchEngine engine{page, clock};
    WebTranscriptDocument document;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const bool smoke = smokeRun(argc, argv);
    Bench bench;
    bench.document.rows = chatRows(1000);
    bench.settle();

    int session = 0;
    int patches = 0;
    const double everyRow = medianMicroseconds(smoke ? 3 : 51, [&] {
        // A new session resends every row.
        bench.document.session = u"C0:bot:s"_s + QString::number(++session);
        patches = bench.settle();
    });
    report("a new session, every patch of 1,000 rows", everyRow);
    std::printf("%-48s %12d\n", "  patches", patches);

    const int before = bench.page.updates;
    const double nothing = medianMicroseconds(smoke ? 3 : 101, [&] { bench.push(); });
    report("push with nothing to send, 1,000 rows", nothing);
    if (bench.page.updates != before)
        qFatal("an unchanged document was sent");

    // A reply streaming at the end of the chat, resent whole every frame.
    QString reply = u"The build fails because `frobnicate` moved to **libfrob**.\n\n"_s.repeated(1700);
    reply.truncate(100 * 1024);
    bench.document.rows = chatRows(999);
    QList<ChatMessage> streamed{ChatMessage(u"s-user"_s, u"user"_s, u"Explain it in detail"_s, {}, std::nullopt,
                                    std::nullopt, false, {}, std::nullopt, {}),
        ChatMessage(u"s-reply"_s, u"assistant"_s, reply, {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {})};
    const QList<ChatRow> lastTurn = ChatRow::project(ChatTurn::group(streamed, {}));
    bench.document.rows.append(lastTurn);
    bench.document.isSending = true;
    bench.document.activeTurnID = u"s-user"_s;
    bench.settle();
    const double frame = medianMicroseconds(smoke ? 3 : 101, [&] {
        streamed[1].content += u"More text arrives, "_s;
        bench.document.rows.replace(bench.document.rows.size() - 1, bench.document.rows.size(),
            QList{ChatRow::project(ChatTurn::group(streamed, {})).last()});
        bench.push();
    });
    report("streaming frame, 100 KB reply in 1,000 rows", frame);
    std::printf("%-48s %12lld bytes\n", "  its size", qlonglong(bench.page.lastBytes));
    return 0;
}
