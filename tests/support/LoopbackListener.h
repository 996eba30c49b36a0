#pragma once

#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

// A loopback HTTP listener that nothing should ever reach: the address markup in a test's server
// texts points at (see MarkupSeed). It records every connection and request line it receives and
// answers 404, so that a test can require requests() to stay empty.
class LoopbackListener : public QObject
{
    Q_OBJECT

public:
    LoopbackListener();

    // "http://127.0.0.1:<port>", on a port of its own.
    QUrl url() const;
    // Each request's first line ("GET /x.png HTTP/1.1"), or "connection" for one that sent none yet.
    QStringList requests() const;

private:
    void accept();

    QTcpServer m_server;
    QStringList m_requests;
};
