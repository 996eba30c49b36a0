/*
 * Carries the status, headers and body of an answer as plain data, built by static factories,
 * extended through withHeader, whose returned reference allows chaining, and turned into bytes by
 * serialized.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP response the simulator sends.
struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, QByteArray body);
    static HttpResponse text(int status, QByteArray contentType, QByteArray body);
    static HttpResponse empty(int status);
    static HttpResponse redirect(int status, QByteArray location);

    HttpResponse &withHeader(QByteArray name, QByteArray value);
    QByteArray serialized() const;
};
