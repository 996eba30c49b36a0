#pragma once

#include "AppFixture.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

class Conversation;
class QQuickWindow;

// The chat screen of the simulator's chat "s1" of the bot "coder" (or of a new chat), shown in an
// application window (AppWindow, in the desktop's palette, as the application shows it) by the
// application's QML module, on an application model connected to voderi-sim.
struct ChatScreenFixture
{
    AppFixture app;
    ServerWorkspace *server = nullptr;
    Conversation *conversation = nullptr;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> window;

    // Connects and reads the bots; the screen is not shown yet.
    ChatScreenFixture();
    ~ChatScreenFixture();

    // Shows the screen of a listed chat, or of a new chat of the bot.
    void show(const QString &sessionID = QStringLiteral("s1"), bool withAppModel = true);
    void showNewChat();
    // Shows the native rows of chat "s1" (with the pending requests below) instead of the screen,
    // and waits until the chat is observed.
    void showRows();
    // Shows it and waits until its observation knows the session's activity and history.
    bool showObserved(const QString &sessionID = QStringLiteral("s1"));

    // The agent answers every prompt with this scenario (JSON, see SimAgent).
    void playForEveryPrompt(const QByteArray &scenario);

    QQuickWindow *quickWindow() const;
    QQuickItem *item(const QString &objectName) const;
    bool isShown(const QString &objectName) const;
    // Focuses the composer and types the text as key presses.
    void type(const QString &text);
    // Types the text (ASCII) into whatever has the focus.
    void keys(const QString &text);
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(const QString &objectName);
    QString composerText() const;

    // Runs a script in the screen's transcript page and returns its answer (a marker text when
    // none came).
    QVariant evaluate(const QString &script);
    // Waits until the script's answer in the page is the expected value.
    bool waitForPage(const QString &script, const QVariant &expected);

private:
    void showHarness(const QByteArray &source, const QString &sessionID, bool withAppModel);
};
