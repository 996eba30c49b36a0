// The application's folders are layers that only point down, and includes name the folder: the
// map is LAYERS.md beside this file.
#include "LayerRules.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The rules are read once in initTestCase, and the other slots only query them. Qt Test runs no
// test function when initTestCase fails, so they can use m_rules without checking it.
class LayersTest : public QObject
{
    Q_OBJECT

private:
    std::optional<LayerRules> m_rules;

private Q_SLOTS:
    void initTestCase()
    {
        // The build must define VELLASTROM_SOURCE_DIR as a string literal, since the macro is
        // pasted into QStringLiteral.
        const QString source = QStringLiteral(VELLASTROM_SOURCE_DIR);
        m_rules = LayerRules::read(source + u"/tests/app/layers/LAYERS.md"_s, source + u"/Vellastrom"_s,
            {source + u"/VoderiCore"_s, source + u"/Platform"_s, source + u"/VellastromNotifications"_s});
        QVERIFY2(m_rules, "LAYERS.md has no table of layers, or names a folder twice");
    }

    // Needed beside the include check, which notices a folder without a layer only when an include
    // crosses its border. A folder that includes nothing from others would go unseen.
    void everyFolderHasALayer()
    {
        const QStringList unmapped = m_rules->unmappedFolders();
        QVERIFY2(unmapped.isEmpty(), qPrintable(u"No layer in LAYERS.md for: "_s + unmapped.join(u", "_s)));
    }

    void includesPointDownAndNameTheirFolder()
    {
        const QStringList found = m_rules->treeViolations();
        QVERIFY2(found.isEmpty(), qPrintable(u"\n"_s + found.join(u'\n')));
    }

    // Includes that once tied folders together both ways, and their kin, against ones that keep
    // the layers.
    void judgesAnInclude_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("include");
        // Part of the expected reason; empty means that the include is allowed.
        QTest::addColumn<QString>("refusal");

        // The included header has to exist in the application's tree, as an unknown path is
        // accepted. The including file is judged by its path alone.
        QTest::newRow("conversation to chat")
            << u"conversation/Conversation.h"_s << u"chat/ChatRules.h"_s << u"points up"_s;
        QTest::newRow("conversation to model")
            << u"conversation/Failure.cpp"_s << u"model/AppModel.h"_s << u"points up"_s;
        QTest::newRow("companion to model")
            << u"companion/CompanionModel.cpp"_s << u"model/ServerWorkspace.h"_s << u"points up"_s;
        QTest::newRow("lists to shell") << u"lists/ArchivedChatList.cpp"_s << u"shell/ConversationList.h"_s
                                        << u"points up"_s;
        QTest::newRow("bots to shell") << u"bots/BotAppearanceLookup.cpp"_s << u"shell/VoderiApp.h"_s << u"points up"_s;
        QTest::newRow("transcript to shell")
            << u"transcript/TranscriptAppearance.cpp"_s << u"shell/JobsTable.h"_s << u"points up"_s;
        QTest::newRow("design to bots") << u"design/BotIconView.cpp"_s << u"bots/BotAppearanceStore.h"_s
                                        << u"points up"_s;
        QTest::newRow("support to model") << u"support/DetachedTask.cpp"_s << u"model/AppModel.h"_s << u"points up"_s;
        QTest::newRow("between layer mates")
            << u"transcript/ConversationTranscript.cpp"_s << u"lists/OwnedChat.h"_s << u"points sideways"_s;
        // Expects the proposed path too, which is found through the file name. The row below shows
        // that a bare name is refused even within the header's own folder.
        QTest::newRow("bare name") << u"chat/ModelChoice.cpp"_s << u"Conversation.h"_s
                                   << u"names no folder: include it as \"conversation/Conversation.h\""_s;
        QTest::newRow("bare name in its own folder")
            << u"conversation/Conversation.cpp"_s << u"Conversation.h"_s << u"names no folder"_s;
        QTest::newRow("relative path") << u"chat/ModelChoice.cpp"_s << u"../conversation/Conversation.h"_s
                                       << u"relative path"_s;
        // The file and its folder needn't exist: only the folder's name is looked up, and it isn't
        // in the map.
        QTest::newRow("folder without a layer")
            << u"widgets/Widget.cpp"_s << u"support/Attempt.h"_s << u"widgets/, which has no layer"_s;

        QTest::newRow("model to conversation")
            << u"model/AppModel.cpp"_s << u"conversation/Conversation.h"_s << QString();
        QTest::newRow("shell to lists") << u"shell/ConversationList.h"_s << u"lists/ChatListSnapshot.h"_s << QString();
        QTest::newRow("own folder") << u"conversation/Conversation.cpp"_s << u"conversation/Conversation.h"_s
                                    << QString();
        // The header is indexed under the name it has once generated, without the template's
        // ".in".
        QTest::newRow("generated header") << u"shell/StandardUpdater.cpp"_s << u"shell/UpdateSettings.h"_s << QString();
        QTest::newRow("main") << u"main.cpp"_s << u"shell/VoderiApp.h"_s << QString();
        QTest::newRow("core header") << u"support/DetachedTask.cpp"_s << u"async/Detach.h"_s << QString();
        // The match is on the whole path, so sharing the folder name "model" doesn't make a core
        // header one of the application's.
        QTest::newRow("core header in a folder the app has too")
            << u"support/FailureMessage.cpp"_s << u"model/VoderiError.h"_s << QString();
        // Without a slash it is looked up as a bare name, and as no application header is called
        // that, it passes.
        QTest::newRow("Qt header") << u"design/SmoothClip.cpp"_s << u"QPainterPath"_s << QString();
    }

    void judgesAnInclude()
    {
        QFETCH(QString, file);
        QFETCH(QString, include);
        QFETCH(QString, refusal);

        const QString why = m_rules->violation(file, include);
        // Allowed includes need their own branch: each string contains the empty string, so the
        // check below would pass whatever the reason was.
        if (refusal.isEmpty())
            QVERIFY2(why.isEmpty(), qPrintable(why));
        else
            QVERIFY2(why.contains(refusal), qPrintable(u"Got: "_s + why));
    }
};

QTEST_GUILESS_MAIN(LayersTest)
#include "tst_layers.moc"
