#pragma once

#include "model/JSONValue.h"

#include <QString>
#include <QUrl>

// Server texts that hold markup, for every screen's GUI test: each text a server sends (bot names,
// chat titles and previews, messages and their attachments, tools and their outputs, models and
// providers, jobs, kanban boards, tasks and comments, slash commands and their outputs, approval
// and secure-input texts) holds an image and a link to a loopback listener, bold tags, an entity,
// "Q&A", a right-to-left override and a 5,000-character word. A screen shown right shows them as
// text: nothing crashes, nothing is fetched, nothing is bold.
//
// A screen's test:
//   LoopbackListener listener;                 // nothing may reach it
//   MarkupSeed markup(listener.url());
//   sim.sim->data() = SimData::fromSeed(markup.seed());
//   sim.sim->commands().setScenario(markup.commandScenario());   // SimCommandMethods.h
//   … a saved connection named markup.text(u"connection"_s), open every screen, menu and dialog …
//   QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
//   QCOMPARE(listener.requests(), QStringList());
// The seed signs in like SimFixture's (its token, user and password).
class MarkupSeed
{
public:
    // A bot with a display name, one whose name (its id) holds markup and has none, and a third.
    static constexpr auto namedBot = "coder";
    static constexpr auto markupBot = "<img src=x.png><b>Q&A</b>\u202Ebot";
    static constexpr auto otherBot = "writer";
    // namedBot's chats: one with every kind of message, and an archived one.
    static constexpr auto chat = "markup-chat";
    static constexpr auto archivedChat = "markup-archived";
    // Prompts that play the scenarios asking for an approval and for a secret.
    static constexpr auto approvalPrompt = "approve";
    static constexpr auto secretPrompt = "secret";
    // The name of the attachment of the chat's first message: "invoice" U+202E "fdp.exe".
    static const QString attachmentName;
    // A mail link in the chat's reply that asks the mail program to attach a file.
    static constexpr auto mailLink = "mailto:someone@example.com?subject=Hi&attach=/etc/passwd";

    explicit MarkupSeed(QUrl listener);

    // The text of one kind ("chat title", …): every markup above, with the kind in it.
    QString text(const QString &kind) const;
    // The text of one kind of identifier (a model's name): as text(), less what an identifier
    // cannot hold (spaces, and so attributes; format characters, and so the override).
    QString identifier(const QString &kind) const;
    // The word of 5,000 letters each text ends with.
    static QString longWord();

    // voderi-sim's seed (see SimData::fromSeed).
    JSONValue seed() const;
    // voderi-sim's slash-command scenario (see SimCommandMethods): the catalog's commands and
    // descriptions, and the output of every command.
    JSONValue commandScenario() const;

private:
    JSONValue messages() const;
    JSONValue scenarios() const;
    JSONValue kanban() const;

    QUrl m_listener;
};
