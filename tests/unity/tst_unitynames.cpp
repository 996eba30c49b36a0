// Each library compiles its files in batches (unity builds), where a function a file keeps to
// itself would silently overload another file's function of the same name: such names are unique
// in each library.
#include "FileLocalFunctions.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Holds two pairs of tests: one applies the rule to the real source directories, the other checks
// the reader on small made-up sources. The second pair matters to the first, because a function
// the reader overlooked would make the rule pass wrongly.
class UnityNamesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileLocalFunctionsAreUniqueInEachLibrary_data()
    {
        QTest::addColumn<QString>("root");
        // The build passes the directories as one text separated by '|'. Empty parts are dropped,
        // so a separator at the end adds no row.
        const QStringList roots = QStringLiteral(VELLASTROM_UNITY_SOURCE_DIRS).split(u'|', Qt::SkipEmptyParts);
        // Without a directory there would be no library to check, so an empty list is a failure.
        QVERIFY(!roots.isEmpty());
        for (const QString &root : roots)
            QTest::newRow(qPrintable(root)) << root;
    }

    void fileLocalFunctionsAreUniqueInEachLibrary()
    {
        QFETCH(QString, root);
        const QStringList shared = sharedFileLocalFunctions(root);
        QVERIFY2(shared.isEmpty(),
            qPrintable(u"Functions of one name in more than one file (rename one, or share it in a header):\n"_s
                + shared.join(u'\n')));
    }

    void readsTheFunctionsAFileKeepsToItself_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("functions");

        QTest::newRow("anonymous namespace")
            << u"namespace {\nint twice(int x) { return 2 * x; }\n}\n"_s << QStringList{u"twice"_s};
        QTest::newRow("static at file scope")
            << u"static void log(const char *) { }\nvoid shared() { }\n"_s << QStringList{u"log"_s};
        // `visible` follows the inner closing brace, which shows that the file-local state ends
        // with the anonymous namespace.
        QTest::newRow("nested in a named namespace")
            << u"namespace outer::inner {\nnamespace {\nvoid hidden() { }\n}\nvoid visible() { }\n}\n"_s
            << QStringList{u"hidden"_s};
        // Covers the angle brackets: a default template argument, a `>>` that closes two levels,
        // and the parentheses of `void(int)` and `decltype(1)`, which are not parameter lists of
        // the function.
        QTest::newRow("attributes, templates and template return types")
            << u"namespace {\n[[noreturn]] void fail() { throw 1; }\ntemplate <typename T, int N = 2>\n"
               u"T scaled(T x) { return x * N; }\nQList<std::function<void(int)>> handlers() noexcept { return {}; }\n"
               u"auto later() -> decltype(1) { return 1; }\n}\n"_s
            << QStringList{u"fail"_s, u"scaled"_s, u"handlers"_s, u"later"_s};
        // `pattern(…)` looks like a function until its ';' comes before any '{'. The lambda is
        // left out because the '=' ends the search for a name, and `f` because class bodies are
        // skipped.
        QTest::newRow("types, variables, aliases and lambdas are not functions")
            << u"namespace {\nstruct Row : public Base { int f() { return 1; } };\nenum class Kind { a, b };\n"
               u"using Alias = QList<int>;\nconst QRegularExpression pattern(u\"(x)\"_s);\n"
               u"const QStringList names{u\"a\"_s};\nconst auto twice = [](int x) { return 2 * x; };\n"
               u"int declared(int);\n}\n"_s
            << QStringList{};
        // The brace of `m_y{x}` comes before the constructor's real body; reading must still find
        // its way to `helper`.
        QTest::newRow("definitions of members and of shared functions")
            << u"Row::Row(int x)\n    : m_x(x)\n    , m_y{x}\n{ }\nint Row::f() const { return m_x; }\n"
               u"namespace {\nvoid helper() { }\n}\n"_s
            << QStringList{u"helper"_s};
        // Each fake brace would upset the count of the scopes, and the quote in 1'000, taken as
        // the start of a character, would hide part of what follows.
        QTest::newRow("braces and names in comments, strings and characters")
            << u"// namespace {\n/* } void no() { */\nnamespace {\nconst char *open = \"{ void no() {\";\n"
               u"char brace = '{';\nconst auto text = uR\"(\" } void no() {)\"_s;\nint big = 1'000;\n"
               u"void yes() { }\n}\n"_s
            << QStringList{u"yes"_s};
        // Neither macro call ends in a semicolon, so `afterMacro` is found only if reading resumes
        // directly after the parentheses. The #define continues on a second line, which must
        // vanish with it.
        QTest::newRow("macros without a semicolon and preprocessor lines")
            << u"#include \"x.h\"\n#define TWICE(x) \\\n    ((x) * 2)\nQ_LOGGING_CATEGORY(category, \"x\")\n"
               u"namespace {\nQ_GLOBAL_STATIC(Store, store)\nvoid afterMacro() { }\n}\n"_s
            << QStringList{u"afterMacro"_s};
    }

    void readsTheFunctionsAFileKeepsToItself()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, functions);
        // The set has no fixed order, so both lists are sorted before they are compared.
        QStringList found = fileLocalFunctions(source).values();
        found.sort();
        functions.sort();
        QCOMPARE(found, functions);
    }
};

QTEST_GUILESS_MAIN(UnityNamesTest)
#include "tst_unitynames.moc"
