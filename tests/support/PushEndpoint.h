#pragma once

#include "http/HttpServer.h"

#include "async/Detach.h"
#include "companion/ManagedRelayService.h"
#include "errors/JsonError.h"

#include <QUrl>

#include <utility>

// This computer's push endpoint on loopback. Enrollment challenges go to the relay client, at
// once or when the test releases them, as the application's push handler does; other pushes are
// kept (their user info). Every push received is counted.
struct PushEndpoint
{
    HttpServer server;
    ManagedRelayService &service;
    bool hold = false;
    QList<RelayEnrollmentChallenge> held;
    QList<JSONValue> pushes;
    int received = 0;

    explicit PushEndpoint(ManagedRelayService &relay)
        : service(relay)
    {
        server.setHandler([this](const HttpRequest &request, const HttpResponder &responder) {
            ++received;
            responder.respond(HttpResponse::empty(201));
            JSONValue userInfo;
            try {
                userInfo = JSONValue::parse(request.body);
            } catch (const JsonError &) {
                return;
            }
            if (const auto challenge = ManagedRelayService::challenge(userInfo)) {
                if (hold)
                    held.append(*challenge);
                else
                    detach(service.accept(*challenge), [](std::exception_ptr) {});
            } else {
                pushes.append(userInfo);
            }
        });
        server.listen();
    }

    void release()
    {
        for (const RelayEnrollmentChallenge &challenge : std::exchange(held, {}))
            detach(service.accept(challenge), [](std::exception_ptr) {});
    }

    QString token(const QString &path = QStringLiteral("/push/desktop")) const
    {
        QUrl url = server.baseUrl();
        url.setPath(path);
        return url.toString();
    }
};
