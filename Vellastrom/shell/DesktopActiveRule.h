#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>

class ApplicationActivity;
class QWindow;

// Whether the desktop is in use: the main window's scene is active (shown, not minimised) and the
// application is the active one. The handler gets the value once at the start and then each
// change; the activity tracker is first read when the scene is first active.
class DesktopActiveRule : public QObject
{
    Q_OBJECT

public:
    using ActivityAccess = std::function<ApplicationActivity &()>;
    using Handler = std::function<void(bool)>;

    DesktopActiveRule(ActivityAccess activity, Handler handler, QObject *parent = nullptr);

    // Follows the window's visibility as the scene phase and delivers the first value.
    void watch(QWindow *window);
    void setScenePhaseActive(bool active);

    bool value() const { return m_delivered.value_or(false); }

private:
    void deliver();

    ActivityAccess m_activityAccess;
    Handler m_handler;
    ApplicationActivity *m_activity = nullptr;
    bool m_scenePhaseActive = false;
    std::optional<bool> m_delivered;
};
