// The attachment preview sheet opening a 10 MiB text attachment: the longest frame from the
// click to the text on screen (reading and cutting the text run off the GUI thread, the view lays
// out only the pieces in sight), then the frames while it scrolls from top to bottom. Frames are
// drawn back to back on the GUI thread, so any work that holds it up shows as a long frame.
// --smoke opens 1 MiB and scrolls a few steps. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_attachment_text
#include "AttachmentSheetHost.h"
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "Smoke.h"
#include "attachments/AttachmentSheetModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A log file's worth of lines of varying length, some of them very long.
QByteArray logText(qsizetype textBytes)
{
    QByteArray text;
    text.reserve(textBytes);
    for (int line = 0; text.size() < textBytes; ++line) {
        text += "2026-12-16T21:00:00Z line " + QByteArray::number(line) + " ";
        text += QByteArray((line * 37) % (line % 50 == 0 ? 4000 : 120), 'a' + char(line % 26));
        text += '\n';
    }
    text.truncate(textBytes);
    return text;
}

double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    // Everything on the GUI thread, frames as fast as they can be drawn.
    qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    const bool smoke = smokeRun(argc, argv);
    const int mebibytes = smoke ? 1 : 10;

    QQmlEngine engine;
    AttachmentSheetHost host = AttachmentSheetHost::open(engine, "bench_attachment_text");
    if (!host.sheet)
        return 1;
    QQuickWindow *window = host.window.get();
    AttachmentSheetModel *sheet = host.sheet;
    const QByteArray text = logText(mebibytes * 1024 * 1024);

    std::vector<double> frames;
    QElapsedTimer frame;
    frame.start();
    QObject::connect(window, &QQuickWindow::frameSwapped, &application, [&] {
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        frame.restart();
        window->update();
    });
    window->update();
    spinUntil([&] { return frames.size() > 10; });
    frames.clear();
    frame.restart();

    // Opens the sheet on a text and returns the milliseconds until it shows plus ten frames, and those
    // frames.
    const auto open = [&](const QByteArray &bytes) -> std::optional<std::pair<double, std::vector<double>>> {
        frames.clear();
        frame.restart();
        QElapsedTimer opening;
        opening.start();
        sheet->open({MessageAttachment(u"/logs/server.log"_s, u"text/plain"_s, std::nullopt, std::nullopt), bytes});
        if (!spinUntil([] { return QuickTestSupport::isShown(u"attachment.preview.content.text"_s); },
                std::chrono::seconds(30)))
            return std::nullopt;
        const size_t shownAt = frames.size();
        spinUntil([&] { return frames.size() > shownAt + 10; });
        return std::pair(double(opening.nsecsElapsed()) / 1e6, frames);
    };
    const auto report = [](const char *what, const std::pair<double, std::vector<double>> &opened) {
        const auto &[milliseconds, openFrames] = opened;
        std::printf("  %s: %.1f ms, %zu frames, longest frame %.1f ms, p99 %.1f ms\n", what, milliseconds,
            openFrames.size(), *std::max_element(openFrames.begin(), openFrames.end()), percentile(openFrames, 0.99));
    };

    // The session's first sheet is made when the window first draws a dialog: most of its frame is
    // the GL driver building the shaders of what the window had not drawn yet (Mesa keeps them in
    // its shader cache under XDG_CACHE_HOME, empty under scripts/test-env's fresh HOME), the rest
    // making the sheet and shaping its first texts. A short text first.
    const auto first = open("A short note.\n"_ba);
    sheet->close();
    // The closed sheet goes once its deferred deletion runs, which a nested event loop does not do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QuickTestSupport::findObject(u"attachment.preview.sheet"_s)) {
        std::fprintf(stderr, "bench_attachment_text: the first sheet stayed\n");
        return 1;
    }
    const auto large = first ? open(text) : std::nullopt;
    if (!large) {
        std::fprintf(stderr, "bench_attachment_text: the text did not show\n");
        return 1;
    }

    // Scroll through it: one step per frame.
    QQuickItem *view = QuickTestSupport::findItem(u"attachment.preview.text"_s);
    frames.clear();
    const qreal step = 400;
    for (qreal y = 0; y < (smoke ? 5 : 60) * step; y += step) {
        const size_t before = frames.size();
        view->setProperty("contentY", y);
        spinUntil([&] { return frames.size() > before; });
    }
    const qreal bottom = view->property("contentHeight").toReal();
    for (int i = 0, jumps = smoke ? 3 : 20; i < jumps; ++i) {
        const size_t before = frames.size();
        view->setProperty("contentY", bottom * i / jumps);
        spinUntil([&] { return frames.size() > before; });
    }
    const std::vector<double> scrollFrames = frames;

    std::printf("%d MiB text attachment in the preview sheet (%zu pieces)\n", mebibytes,
        size_t(view->property("count").toInt()));
    report("first sheet, a short text, to text on screen", *first);
    report("the large text, to text on screen", *large);
    std::printf("  scrolling: %zu frames, longest %.1f ms, p99 %.1f ms, median %.1f ms\n", scrollFrames.size(),
        *std::max_element(scrollFrames.begin(), scrollFrames.end()), percentile(scrollFrames, 0.99),
        percentile(scrollFrames, 0.5));
    return 0;
}
