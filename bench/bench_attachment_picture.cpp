// Pictures and PDFs of every kind in every place that reads one: the process's peak memory while
// a reader takes one in and shows it, the memory it keeps once done (the sheet closed, the tile
// gone), each against the memory before, and the longest single step of the GUI thread meanwhile.
// The readers are the preview sheet, a message tile (the archived reader's, 240 x 170), the
// transcript's thumbnail and the composer's "Photo…" import. The anchor is a 4000 x 3000 PNG,
// which the sheet shows large; the subjects are made on the spot (a solid colour in few bytes),
// pictures whose decoding would take far more than the anchor's and PDFs that claim a huge page
// or 20,000 pages (a PDF that does not open within its time budget shows the fallback: on a
// loaded machine, the one of 20,000 pages). Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_attachment_picture
#include "AttachmentSheetHost.h"
#include "QuickTestSupport.h"
#include "ResidentMemory.h"
#include "Smoke.h"
#include "RunTask.h"
#include "StepWatch.h"
#include "TestFiles.h"
#include "attachments/AttachmentSheetModel.h"
#include "attachments/AttachmentThumbnail.h"
#include "errors/Error.h"
#include "lists/AttachmentImport.h"
#include "support/WorkerTask.h"
#include "transcript/TranscriptThumbnails.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One attachment to read. PDFs set isPicture to false, which keeps them from the readers that take
// pictures only.
struct Kind
{
    const char *name;
    QString mimeType;
    QByteArray bytes;
    bool isPicture = true;
};

// What one reading gave: the memory figures are MiB over the resident size before it, the step is
// in milliseconds. The name of the step belongs to that same longest step.
struct Reading
{
    QString shown;
    double peak = 0;
    double kept = 0;
    double longestStep = 0;
    QByteArray longestStepWhat;
};

// One figure over the rounds, a value added per round.
struct Figures
{
    QList<double> values;
    void add(double value) { values.append(value); }
    // Needs at least one value, and a format that takes one double. The values 5, 1 and 3 with
    // "%+.1f" give "+1.0 / +3.0 / +5.0"; a single value, as in a smoke run, shows three times. For
    // an even count the middle is the upper of the two middle values.
    QString text(const char *format) const
    {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](qsizetype index) { return QString::asprintf(format, sorted.at(index)); };
        return at(0) + u" / "_s + at(sorted.size() / 2) + u" / "_s + at(sorted.size() - 1);
    }
};

} // namespace

// Opens the sheet's window, warms up the sheet and the tile, then reads every kind with every
// reader that takes it. The first reading that gives no result ends the run with 1, so no line is
// printed from only some of its rounds.
int main(int argc, char **argv)
{
    StepWatchApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);

    QQmlEngine engine;
    AttachmentSheetHost host = AttachmentSheetHost::open(engine, "bench_attachment_picture");
    if (!host.sheet)
        return 1;
    QQuickWindow *window = host.window.get();
    AttachmentSheetModel *sheet = host.sheet;
    QQmlComponent tileComponent(&engine);
    tileComponent.setData(
        "import Vellastrom\nAttachmentVisual { width: 240; height: 170 }", QUrl(u"qrc:/bench/tile.qml"_s));
    QTemporaryDir folder;

    // Brings the process to rest before memory is read: workers finish, deferred deletes are
    // carried out, and more than ten frames are drawn, so that the window can let go of what it no
    // longer shows. The second round of deletes takes what those frames left behind. The deletes
    // are sent explicitly because ordinary event processing outside a running event loop may leave
    // them waiting.
    const auto settle = [&] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int frames = 0;
        // Each swapped frame asks for the next, which keeps an otherwise idle window drawing. The
        // handler refers to the local counter, so it must be disconnected before this function
        // returns.
        const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, &application, [&] {
            ++frames;
            window->update();
        });
        window->update();
        spinUntil([&] { return frames > 10; }, std::chrono::seconds(5));
        QObject::disconnect(counting);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Runs one reading between the memory readings: `take` starts it and ends once it is shown
    // (its words for what shows), `drop` lets go of it.
    const auto measure = [&](const std::function<std::optional<QString>()> &take,
                             const std::function<void()> &drop) -> std::optional<Reading> {
        settle();
        const double before = statusMiB("VmRSS");
        // Without the reset, VmHWM would still hold the highest size of an earlier reading and
        // hide this one's. The reset also gives freed memory back after `before` was read, so a
        // difference can be negative: 200 MiB before, 190 after the reset and a peak of 195 give
        // -5.
        if (!resetPeak())
            return std::nullopt;
        Reading reading;
        application.startSteps();
        const std::optional<QString> shown = take();
        // The steps are still being watched here, so the frames and deletes that follow the
        // showing count towards the longest step too.
        settle();
        reading.longestStep = application.stopSteps();
        reading.longestStepWhat = application.longestStep();
        if (!shown)
            return std::nullopt;
        reading.shown = *shown;
        // The peak is taken while the reader still holds the attachment, the kept memory only
        // after it has let go and things have settled. Dropping first would add the work of
        // closing to the peak.
        reading.peak = statusMiB("VmHWM") - before;
        drop();
        settle();
        reading.kept = statusMiB("VmRSS") - before;
        return reading;
    };

    const auto attachmentOf = [](const Kind &kind) {
        return AttachmentValue{
            MessageAttachment(u"/files/%1"_s.arg(QLatin1String(kind.name)), kind.mimeType, std::nullopt, std::nullopt),
            kind.bytes};
    };
    const auto inSheet = [&](const Kind &kind) {
        return measure(
            [&]() -> std::optional<QString> {
                sheet->open(attachmentOf(kind));
                std::optional<QString> shown;
                spinUntil(
                    [&] {
                        // What was seen last stays between polls, and a later name in this list
                        // wins over an earlier one. A PDF whose view gives way to the fallback
                        // before its page is drawn is therefore reported as the fallback.
                        for (const QString &content : {u"picture"_s, u"fallback"_s, u"pdf"_s}) {
                            if (QuickTestSupport::isShown(u"attachment.preview.content."_s + content))
                                shown = content;
                        }
                        // The PDF view can be there before its first page is, so the wait goes on
                        // until that page is drawn; otherwise the drawing would miss the peak.
                        if (shown == u"pdf"_s) {
                            QQuickItem *page = QuickTestSupport::findItem(u"attachment.preview.pdf.page.0"_s);
                            return page && page->property("isDrawn").toBool();
                        }
                        return shown.has_value();
                    },
                    std::chrono::seconds(60));
                return shown;
            },
            [&] { sheet->close(); });
    };
    const auto inTile = [&](const Kind &kind) {
        // Declared outside both functions, as the first creates the tile and the second destroys
        // it. The parent item set below only places it in the window; this pointer owns it.
        std::unique_ptr<QQuickItem> tile;
        return measure(
            [&]() -> std::optional<QString> {
                tile.reset(qobject_cast<QQuickItem *>(tileComponent.create()));
                if (!tile)
                    return std::nullopt;
                tile->setParentItem(window->contentItem());
                tile->setProperty("attachment", QVariant::fromValue(attachmentOf(kind)));
                auto *thumbnail = tile->findChild<AttachmentThumbnail *>();
                if (!thumbnail)
                    return std::nullopt;
                // First the workers finish, then the events they posted to this thread are
                // delivered. In the other order the content could be read before the result has
                // arrived.
                QThreadPool::globalInstance()->waitForDone();
                drainEvents();
                return thumbnail->content();
            },
            [&] { tile.reset(); });
    };
    // Nothing goes on screen here: the thumbnail is made on a worker and its URL is gone once this
    // returns, so there is nothing to drop. Bytes that yield no thumbnail are reported as "name".
    const auto inTranscript = [&](const Kind &kind) {
        return measure(
            [&]() -> std::optional<QString> {
                const std::optional<QString> url
                    = runTask(onWorker([bytes = kind.bytes] { return TranscriptThumbnails::make(bytes); }));
                return url ? u"thumbnail"_s : u"name"_s;
            },
            [] {});
    };
    const auto fromPhotoDialog = [&](const Kind &kind) {
        // The file is written and closed before the measuring starts, so that only the import
        // counts. Each reading overwrites the same file.
        QFile file(folder.filePath(u"photo"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(kind.bytes) != kind.bytes.size())
            return std::optional<Reading>();
        file.close();
        return measure(
            [&]() -> std::optional<QString> {
                try {
                    const ChatAttachment photo
                        = runTask(AttachmentImport::importPhoto(QUrl::fromLocalFile(file.fileName())));
                    return u"%1 bytes"_s.arg(photo.data.size());
                } catch (const Error &) {
                    // A refused picture is a result to print like any other, not a failed reading.
                    return u"refused"_s;
                }
            },
            [] {});
    };

    // The first sheet and tile of the session, of each of what they show, build the dialog's
    // shaders, caches and views: not measured.
    for (const Kind &warmUp : {Kind{"warm-up", u"image/png"_s, TestFiles::png({64, 48}, Qt::darkCyan)},
             Kind{"warm-up", u"image/png"_s, "not a picture"_ba},
             Kind{"warm-up", u"application/pdf"_s, TestFiles::pdf(2)}}) {
        if (!inSheet(warmUp) || !inTile(warmUp))
            return 1;
    }

    // Decoded at 4 bytes a pixel, the anchor takes 48 MB and a 20000 x 20000 picture 1.6 GB;
    // 16-bit RGBA doubles the anchor's to 96 MB. A peak far below such a figure shows that the
    // reader did not decode the whole picture.
    const QList<Kind> kinds{
        {"anchor: 4000 x 3000 PNG", u"image/png"_s, TestFiles::png({4000, 3000}, Qt::darkCyan)},
        {"20000 x 20000 PNG", u"image/png"_s, TestFiles::hugePng({20000, 20000})},
        {"20000 x 20000 interlaced PNG", u"image/png"_s, TestFiles::hugePng({20000, 20000}, {.interlaced = true})},
        {"4000 x 3000 PNG, 16-bit RGBA", u"image/png"_s,
            TestFiles::hugePng({4000, 3000}, {.bitsPerChannel = 16, .alpha = true})},
        {"20000 x 20000 baseline JPEG", u"image/jpeg"_s, TestFiles::flatJpeg({20000, 20000}, false)},
        {"20000 x 20000 progressive JPEG", u"image/jpeg"_s, TestFiles::flatJpeg({20000, 20000}, true)},
        {"48-megapixel photo (JPEG)", u"image/jpeg"_s, TestFiles::flatJpeg({8000, 6000}, false)},
        {"16383 x 16383 WebP", u"image/webp"_s, TestFiles::flatWebp({16383, 16383})},
        {"PDF, huge first page", u"application/pdf"_s, TestFiles::handWrittenPdf(1, {14400, 14400}, 75000), false},
        {"PDF, 20,000 huge pages", u"application/pdf"_s, TestFiles::handWrittenPdf(20000, {14400, 14400}, 75000),
            false},
    };
    struct Reader
    {
        const char *name;
        std::function<std::optional<Reading>(const Kind &)> read;
        bool picturesOnly = false;
    };
    const QList<Reader> readers{
        {"sheet", inSheet}, {"tile", inTile}, {"transcript", inTranscript, true}, {"Photo...", fromPhotoDialog, true}};
    const int rounds = smokeRun(argc, argv) ? 1 : 3;

    std::printf("Attachments read in each place: memory over the memory before (MiB), min / median / max of %d "
                "rounds, and the longest GUI-thread step (ms)\n",
        rounds);
    for (const Kind &kind : kinds) {
        std::printf("%s (%.1f KiB)\n", kind.name, double(kind.bytes.size()) / 1024);
        for (const Reader &reader : readers) {
            if (reader.picturesOnly && !kind.isPicture)
                continue;
            Figures peak;
            Figures kept;
            double longestStep = 0;
            QByteArray longestStepWhat;
            QString shown;
            for (int round = 0; round < rounds; ++round) {
                const std::optional<Reading> reading = reader.read(kind);
                if (!reading) {
                    std::fprintf(
                        stderr, "bench_attachment_picture: %s in the %s did not settle\n", kind.name, reader.name);
                    return 1;
                }
                peak.add(reading->peak);
                kept.add(reading->kept);
                // The step is the worst of all rounds, not a spread, and its name is taken along
                // with it so that the two match.
                if (reading->longestStep > longestStep) {
                    longestStep = reading->longestStep;
                    longestStepWhat = reading->longestStepWhat;
                }
                shown = reading->shown;
            }
            // What is shown comes from the last round. The step's name is added only above 50 ms,
            // the bound above which StepWatchApplication counts a step as long.
            std::printf("  %-10s shows %-14s peak %-26s kept %-26s step %6.1f%s\n", reader.name, qPrintable(shown),
                qPrintable(peak.text("%+.1f")), qPrintable(kept.text("%+.1f")), longestStep,
                longestStep > 50 ? (" (" + longestStepWhat + ')').constData() : "");
        }
    }
    return 0;
}
