#pragma once

#include "async/KeyedTask.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

// Fetches the pictures a reply's text shows, one after another, and keeps them for as long as the
// view lives. Only http and https addresses are fetched, without cookies or credentials, up to
// 10 MiB each and with a time-out; pictures are decoded off the GUI thread. A failed picture is
// tried again the next time the text is set.
class ReplyImageLoader : public QObject
{
    Q_OBJECT

public:
    explicit ReplyImageLoader(QObject *parent = nullptr);
    ~ReplyImageLoader() override;

    // Starts fetching the pictures of this text; fetching for an earlier text stops.
    void setText(const QString &text);
    const QHash<QUrl, QImage> &images() const { return m_images; }

    // The largest picture fetched and the time-out of one request without progress.
    void setLimits(qint64 maximumBytes, std::chrono::milliseconds timeout);

    static constexpr qint64 defaultMaximumBytes = 10 * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

Q_SIGNALS:
    void imageLoaded();

private:
    QCoro::Task<void> load(QString text, CancellationToken token);
    QCoro::Task<QImage> fetch(QUrl url, CancellationToken token);

    QHash<QUrl, QImage> m_images;
    qint64 m_maximumBytes = defaultMaximumBytes;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    std::shared_ptr<QNetworkAccessManager> m_network;
    KeyedTask<QString> m_loading;
};
