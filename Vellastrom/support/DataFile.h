#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// One file of the application's data (things too large for a settings value), written
// atomically: the new contents go to a temporary file that is then renamed over the old one, so a
// crash leaves the old file or the new one, never a mix. Writes run on a worker thread in the
// order they are made; a write made while another runs replaces any still waiting. Copies share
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
    // Replaces the contents; returns at once. The folder is made when missing. A failure is
    // logged and leaves the file as it was.
    void write(QByteArray contents);
    // Blocks until every write made so far has landed or failed (for tests and benchmarks).
    void waitForWrites() const;

private:
    struct Shared;
    // The one state of the path in this process.
    static std::shared_ptr<Shared> sharedFor(const QString &path);

    std::shared_ptr<Shared> m_shared;
};
