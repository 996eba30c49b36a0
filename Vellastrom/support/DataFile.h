#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One file of the application's data (things too large for a settings value), written
// atomically: the new contents go to a temporary file that is then renamed over the old one, so a
// crash leaves the old file or the new one, never a mix. Writes run on a worker thread in the
// order they are made, and so does the encoding of what they write, which can be costly; a write
// made while another runs replaces any still waiting. Copies share
// the file; so do two DataFiles made for the same path.
class DataFile
{
public:
    explicit DataFile(const QString &path);

    // $XDG_DATA_HOME/Vellastrom, or ~/.local/share/Vellastrom.
    static QString standardFolder();

    const QString &path() const;
    // What the file holds, or what the latest write will make it hold when that write has not
    // landed yet. None when there is no such file or it cannot be read.
    std::optional<QByteArray> read() const;
    // What a write makes the file hold. It runs on the worker (or in read() while the write has
    // not landed), so it reads only what it holds itself.
    using Contents = std::function<QByteArray()>;
    // Replaces the contents; returns at once, the contents made and written on the worker. The
    // folder is made when missing. A failure is logged and leaves the file as it was.
    void write(Contents contents);
    // Blocks until every write made so far has landed or failed (for tests and benchmarks).
    void waitForWrites() const;
    // The same for every file of the process (for tests, before their data folder goes).
    static void waitForAllWrites();

private:
    struct Shared;
    static QHash<QString, std::weak_ptr<Shared>> &registry();
    static void waitForWrites(Shared &shared);
    // The one state of the path in this process.
    static std::shared_ptr<Shared> sharedFor(const QString &path);

    std::shared_ptr<Shared> m_shared;
};
