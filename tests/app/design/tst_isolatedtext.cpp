// Server texts isolated from the text around them: whatever direction controls a text holds, what
// follows it keeps its order.
#include "support/IsolatedText.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

const QString suffix = u" 12 more"_s;

bool opensIsolate(QChar c)
{
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2068;
}

// The index of the pop that closes the isolate opened at `start`, as the bidirectional algorithm
// pairs them, or -1 when none does.
qsizetype matchingPop(const QString &text, qsizetype start)
{
    int depth = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (opensIsolate(text[i]))
            ++depth;
        else if (text[i].unicode() == 0x2069 && --depth == 0)
            return i;
        else if (text[i] == u'\n')
            return -1;
    }
    return -1;
}

// The x of each character, in a left-to-right line holding the whole text.
QList<qreal> positions(const QString &line)
{
    QTextLayout layout(line, QFont());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    textLine.setLineWidth(100000);
    layout.endLayout();
    QList<qreal> xs;
    for (qsizetype i = 0; i < line.size(); ++i)
        xs.append(textLine.cursorToX(int(i)));
    return xs;
}

} // namespace

class IsolatedTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingInTheTextReachesWhatFollows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << u"Lab server"_s;
        QTest::newRow("markup and an ampersand") << u"<b>Q&A</b>"_s;
        QTest::newRow("right-to-left name") << u"\u05E9\u05DC\u05D5\u05DD"_s;
        QTest::newRow("override faking an extension") << u"invoice\u202Efdp.exe"_s;
        QTest::newRow("unmatched pop of an isolate, then an override") << u"a\u2069\u202Eb c"_s;
        QTest::newRow("pops of nothing at the start") << u"\u2069\u202C\u202Eabc"_s;
        QTest::newRow("isolate never closed") << u"\u2067\u05D0\u05D1 c"_s;
        QTest::newRow("embedding inside an isolate") << u"\u2066a\u202Eb\u2069c"_s;
        QTest::newRow("override after a closed isolate") << u"\u2067x\u2069\u202Ey"_s;
        QTest::newRow("deep overrides") << QString(200, QChar(0x202E)) + u"abc"_s;
        QTest::newRow("pops of everything") << QString(10, QChar(0x2069)) + QString(10, QChar(0x202C)) + u"x"_s;
    }

    void nothingInTheTextReachesWhatFollows()
    {
        QFETCH(QString, text);
        const QString isolated = isolatedText(text);

        // The text is all there, less pops that had nothing to close.
        QString kept = isolated.mid(1, isolated.size() - 2);
        QString original = text;
        for (QString *each : {&kept, &original}) {
            each->remove(QChar(0x2069));
            each->remove(QChar(0x202C));
        }
        QCOMPARE(kept, original);

        // The isolate opened first is closed last.
        QCOMPARE(isolated.front().unicode(), 0x2068);
        QCOMPARE(matchingPop(isolated, 0), isolated.size() - 1);
        // As laid out: what follows reads left to right, after the whole text.
        const QString line = u"Name: "_s + isolated + suffix;
        const QList<qreal> xs = positions(line);
        const qsizetype start = line.size() - suffix.size();
        for (qsizetype i = start + 1; i < line.size(); ++i) {
            QVERIFY2(xs[i] > xs[i - 1], qPrintable(u"at %1"_s.arg(i)));
            for (qsizetype k = 0; k < start; ++k)
                QVERIFY2(xs[i] > xs[k], qPrintable(u"%1 before %2"_s.arg(i).arg(k)));
        }
    }

    void eachLineIsIsolated()
    {
        QCOMPARE(
            isolatedText(u"a\u202E\nb\u2029c"_s), u"\u2068a\u202E\u202C\u2069\n\u2068b\u2069\u2029\u2068c\u2069"_s);
        QCOMPARE(isolatedText(u"\n"_s), u"\n"_s);
    }

    void emptyStaysEmpty() { QCOMPARE(isolatedText(QString()), QString()); }
};

QTEST_MAIN(IsolatedTextTest)
#include "tst_isolatedtext.moc"
