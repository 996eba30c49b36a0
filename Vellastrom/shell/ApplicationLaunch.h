#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class VoderiApp;

// What a start of the application is asked to do: open a clicked notification's push (its bytes
// as they arrived), or else show the window; with the activation token it was started with.
struct LaunchRequest
{
    std::optional<QByteArray> push;
    QString activationToken;
};

// Starts the application, one per session: its bus name is claimed before any window is built,
// and a start that finds another instance holding it hands the request to that one and quits (0).
// Otherwise (or when no instance took the request) the windows open and the push, if any, is
// opened; the application quits (1) when its main window cannot be built. Runs from the event
// loop.
QCoro::Task<void> launch(VoderiApp &app, LaunchRequest request);
