#pragma once

#include <QObject>

// The application's delegate: keeps the shared ApplicationActivity in step with the
// application's active state from launch on.
class NotificationAppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit NotificationAppDelegate(QObject *parent = nullptr);

    // Launching has finished: reads the active state for the first time and follows it from now on.
    void applicationDidFinishLaunching();
};
