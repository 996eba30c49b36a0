// Where 20 bots with photo icons are kept: the settings file's size and the time one icon edit
// costs, stored as an earlier build stored them (both user-defaults entries in the settings file,
// rewritten whole on every sync) and as the appearance store stores them now (a data file,
// encoded and written on a worker thread). Also what any other settings write costs next to
// them. --smoke times each 3 times instead of 15. Run it with a throw-away profile, e.g.
//   scripts/test-env build/test/bench/bench_appearance_store
#include "BenchTiming.h"
#include "Smoke.h"
#include "bots/BotAppearanceStore.h"
#include "defaults/SettingsUserDefaults.h"
#include "text/UuidText.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int bots = 20;

// A photo as the icon editor stores one: 512 × 384, JPEG at quality 85, with the detail of a
// real picture (gradients and grain) so that it compresses like one.
QByteArray photo(int seed)
{
    QImage image(512, 384, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 512, 384);
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    painter.end();
    QRandomGenerator grain(static_cast<quint32>(seed));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(grain.bounded(24)) - 12;
            const QRgb pixel = line[x];
            line[x] = qRgb(std::clamp(qRed(pixel) + noise, 0, 255), std::clamp(qGreen(pixel) + noise, 0, 255),
                std::clamp(qBlue(pixel) + noise, 0, 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return jpeg;
}

BotAppearance photoIcon(int bot)
{
    return BotAppearance(u"bird.fill"_s, u"blue"_s, photo(bot), BotIconStyle::photo, ChickAvatar::classic);
}

// A settings file holding what a settings file holds besides icons.
void writeOrdinarySettings(QSettings &settings, const QUuid &connection)
{
    settings.setValue(u"connections"_s, R"([{"id":"x","name":"Lab","serverURL":"https://lab.example"}])"_ba);
    settings.setValue(u"profile."_s + uuidText(connection), u"bot0"_s);
    settings.setValue(u"companion."_s + uuidText(connection) + u".deviceID"_s, uuidText(QUuid::createUuid()));
}

double msFrom(double microseconds)
{
    return microseconds / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const int runs = smokeRun(argc, argv) ? 3 : 15;
    const QUuid connection = QUuid::createUuid();
    QMap<QString, BotAppearance> icons;
    qsizetype photoBytes = 0;
    for (int bot = 0; bot < bots; ++bot) {
        icons.insert(u"bot%1"_s.arg(bot), photoIcon(bot));
        photoBytes += icons.last().image->size();
    }
    std::printf("%d photo bots, %.1f KB of JPEG in all\n\n", bots, double(photoBytes) / 1024.0);
    // Edits alternate between two new photos, so that every one changes something.
    const std::array<BotAppearance, 2> edits{photoIcon(bots), photoIcon(bots + 1)};

    // Before: every edit rewrote both entries, and the settings file (with them) was written whole.
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Vellastrom.ini"_s);
        QSettings settings(path, QSettings::IniFormat);
        writeOrdinarySettings(settings, connection);
        AvatarSyncState state(icons);
        const QString key = u"botAppearance."_s + uuidText(connection);
        int edit = 0;
        const double save = medianMicroseconds(runs, [&] {
            state.save(edits[edit++ % 2], u"bot0"_s, std::nullopt);
            JSONObject values;
            for (auto it = state.values().cbegin(); it != state.values().cend(); ++it)
                values.insert(it.key(), it.value().toJson());
            settings.setValue(key, JSONValue(values).toJson());
            settings.setValue(key + u".sync"_s, state.toJson().toJson());
            settings.sync();
        });
        const double otherWrite = medianMicroseconds(runs, [&, flip = false]() mutable {
            settings.setValue(u"profile."_s + uuidText(connection), (flip = !flip) ? u"bot1"_s : u"bot0"_s);
            settings.sync();
        });
        std::printf("before: icons in the settings file\n");
        std::printf("  settings file                          %10.1f KB\n", double(QFileInfo(path).size()) / 1024.0);
        std::printf("  one icon edit on the GUI thread        %10.2f ms\n", msFrom(save));
        std::printf("  any other settings write               %10.2f ms\n\n", msFrom(otherWrite));
    }

    // After: the store keeps them in its data file; the settings file keeps the rest.
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Vellastrom.ini"_s);
        auto defaults = std::make_shared<SettingsUserDefaults>(path);
        BotAppearanceStore store(connection, folder.filePath(u"bot-appearances"_s), defaults, true);
        for (auto it = icons.cbegin(); it != icons.cend(); ++it)
            store.save(it.value(), it.key(), std::nullopt);
        store.file().waitForWrites();
        QSettings settings(path, QSettings::IniFormat);
        writeOrdinarySettings(settings, connection);
        settings.sync();

        int edit = 0;
        double landed = 0;
        const double save = medianMicroseconds(runs, [&] {
            store.save(edits[edit++ % 2], u"bot0"_s, std::nullopt);
            QElapsedTimer writing;
            writing.start();
            store.file().waitForWrites();
            landed += double(writing.nsecsElapsed()) / 1000.0;
        });
        const double guiThread = medianMicroseconds(runs, [&] { store.save(edits[edit++ % 2], u"bot0"_s, 5); });
        store.file().waitForWrites();
        const double otherWrite = medianMicroseconds(runs, [&, flip = false]() mutable {
            settings.setValue(u"profile."_s + uuidText(connection), (flip = !flip) ? u"bot1"_s : u"bot0"_s);
            settings.sync();
        });
        std::printf("after: icons in the data file\n");
        std::printf("  settings file                          %10.1f KB\n", double(QFileInfo(path).size()) / 1024.0);
        std::printf("  data file                              %10.1f KB\n",
            double(QFileInfo(store.file().path()).size()) / 1024.0);
        std::printf("  one icon edit on the GUI thread        %10.3f ms\n", msFrom(guiThread));
        std::printf("  its encoding and write, worker (mean)  %10.2f ms\n", msFrom(landed / runs));
        std::printf("  edit and write, one after the other    %10.2f ms\n", msFrom(save));
        std::printf("  any other settings write               %10.2f ms\n", msFrom(otherWrite));
    }
    return 0;
}
