// The attachment preview sheet opening a picture: the process's peak memory while the sheet opens
// and shows it, and its memory once the sheet has closed, each against the memory before the
// sheet opened. The anchor is a 4000 × 3000 PNG, which the sheet shows; the subject a 20000 ×
// 20000 PNG of about 1.2 MB, whose pixels are refused before any is decoded. Run it on a display,
// e.g.
//   scripts/test-env build/test/bench/bench_attachment_picture
#include "AttachmentSheetHost.h"
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "TestFiles.h"
#include "attachments/AttachmentSheetModel.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMiB(const QByteArray &field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

// The peak resident size starts again from the current one.
bool resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

struct Opening
{
    QString shown;
    double peak = 0;
    double afterClose = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);

    QQmlEngine engine;
    AttachmentSheetHost host = AttachmentSheetHost::open(engine, "bench_attachment_picture");
    if (!host.sheet)
        return 1;
    QQuickWindow *window = host.window.get();
    AttachmentSheetModel *sheet = host.sheet;

    const auto settle = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int frames = 0;
        const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, &application, [&] {
            ++frames;
            window->update();
        });
        window->update();
        spinUntil([&] { return frames > 10; }, std::chrono::seconds(5));
        QObject::disconnect(counting);
    };
    const auto open = [&](const QByteArray &bytes) -> std::optional<Opening> {
        settle();
        const double before = statusMiB("VmRSS");
        if (!resetPeak())
            return std::nullopt;
        sheet->open({MessageAttachment(u"/pictures/picture.png"_s, u"image/png"_s, std::nullopt, std::nullopt), bytes});
        Opening opening;
        if (!spinUntil(
                [&] {
                    for (const QString &content : {u"picture"_s, u"fallback"_s}) {
                        if (QuickTestSupport::isShown(u"attachment.preview.content."_s + content)) {
                            opening.shown = content;
                            return true;
                        }
                    }
                    return false;
                },
                std::chrono::seconds(60)))
            return std::nullopt;
        settle();
        opening.peak = statusMiB("VmHWM") - before;
        sheet->close();
        settle();
        if (QuickTestSupport::findObject(u"attachment.preview.sheet"_s))
            return std::nullopt;
        opening.afterClose = statusMiB("VmRSS") - before;
        return opening;
    };

    // The first sheet of the session builds the dialog's shaders and caches: not measured.
    if (!open(TestFiles::png({64, 48}, Qt::darkCyan)))
        return 1;
    const QByteArray anchor = TestFiles::png({4000, 3000}, Qt::darkCyan);
    const QByteArray subject = TestFiles::hugePng({20000, 20000});
    const std::optional<Opening> anchorOpening = open(anchor);
    const std::optional<Opening> subjectOpening = open(subject);
    if (!anchorOpening || !subjectOpening) {
        std::fprintf(stderr, "bench_attachment_picture: a sheet did not show or did not close\n");
        return 1;
    }
    std::printf("Picture attachment in the preview sheet: memory over the memory before it opened (MiB)\n");
    const auto report = [](const char *what, qsizetype bytes, const Opening &opening) {
        std::printf("  %-34s %7.1f KiB  shows %-8s  peak %+8.1f  after close %+7.1f\n", what, double(bytes) / 1024,
            qPrintable(opening.shown), opening.peak, opening.afterClose);
    };
    report("anchor: 4000 x 3000 PNG", anchor.size(), *anchorOpening);
    report("20000 x 20000 PNG", subject.size(), *subjectOpening);
    return 0;
}
