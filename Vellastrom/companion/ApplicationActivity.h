#pragma once

#include <QObject>

// Whether the application is the active one on the desktop (one of its windows has the focus).
// One instance per process.
class ApplicationActivity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)

public:
    static ApplicationActivity &shared();

    bool isActive() const { return m_isActive; }
    void setActive(bool active);

Q_SIGNALS:
    void isActiveChanged();

private:
    ApplicationActivity() = default;

    bool m_isActive = false;
};
