/*
 * Finds file-local functions by the shape of the tokens, without compiling anything. codeOnly()
 * first removes text whose braces or names could mislead, tokens() splits the rest, and Reader
 * walks the tokens once, entering namespaces and skipping the bodies of types and functions. The
 * stripping has to come first, because Reader counts each bracket it meets.
 * sharedFileLocalFunctions() does this for each .cpp file under a root and turns the results
 * round, from names per file to files per name.
 */
#include "FileLocalFunctions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The code without comments, preprocessor lines, and string and character literals (each left as
// a lone '"').
QString codeOnly(const QString &source)
{
    QString code;
    code.reserve(source.size());
    const qsizetype size = source.size();
    // True while only white space has been copied since the last newline, since a '#' starts a
    // directive only there.
    bool lineStart = true;
    for (qsizetype i = 0; i < size;) {
        const QChar c = source[i];
        const QChar next = i + 1 < size ? source[i + 1] : QChar();
        // Stops at the newline without consuming it, so that the next round copies it and sets
        // `lineStart` again. A newline after a backslash does not end the directive.
        if (lineStart && c == u'#') {
            // A directive, with its continued lines.
            while (i < size && !(source[i] == u'\n' && source[i - 1] != u'\\'))
                ++i;
            continue;
        }
        if (c == u'/' && next == u'/') {
            while (i < size && source[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && next == u'*') {
            const qsizetype end = source.indexOf(u"*/"_s, i + 2);
            i = end < 0 ? size : end + 2;
            code += u' ';
            continue;
        }
        if (c == u'"' && i > 0 && source[i - 1] == u'R') {
            // R"delimiter( … )delimiter"
            const qsizetype open = source.indexOf(u'(', i);
            // For R"x(a)x" the closing text is `)x"`, so quotes and parentheses inside the literal
            // do not end it. The R itself has already been copied.
            const QString close = u')' + source.mid(i + 1, open - i - 1) + u'"';
            const qsizetype end = open < 0 ? -1 : source.indexOf(close, open);
            i = end < 0 ? size : end + close.size();
            code += u'"';
            continue;
        }
        if (c == u'"' || c == u'\'') {
            // A quote inside a number such as 1'000 separates digits.
            qsizetype start = i;
            // Walks back to the start of the word or number before the quote. In 1'000 that is the
            // digit 1, so only the quote is dropped and 1000 remains; in u'x' it is the letter u,
            // so a literal begins.
            while (start > 0 && (isIdentifierChar(source[start - 1]) || source[start - 1] == u'.'))
                --start;
            if (c == u'\'' && start < i && source[start].isDigit()) {
                ++i;
                continue;
            }
            ++i;
            while (i < size && source[i] != c) {
                // The character after a backslash is skipped as well, so an escaped quote does not
                // end the literal.
                if (source[i] == u'\\')
                    ++i;
                ++i;
            }
            ++i;
            code += u'"';
            continue;
        }
        if (c == u'\n')
            lineStart = true;
        else if (!c.isSpace())
            lineStart = false;
        code += c;
        ++i;
    }
    return code;
}

QStringList tokens(const QString &code)
{
    // `->` is one token so that its '>' is not counted as a closing angle bracket, while `>>`
    // gives two tokens and closes two levels.
    static const QRegularExpression token(uR"(\w+|::|->|\S)"_s);
    QStringList found;
    for (const auto &match : token.globalMatch(code))
        found.append(match.captured());
    return found;
}

// Goes by spelling alone: a function named entirely in capitals counts as a macro and is not
// reported.
bool isMacroName(const QString &name)
{
    static const QRegularExpression macro(u"^[A-Z][A-Z0-9_]*$"_s);
    return macro.match(name).hasMatch();
}

// Walks the tokens with one position, `m_at`, shared by all its methods. Each skip method leaves
// it on the first token it did not consume, and the next method relies on that. An instance is
// good for one reading.
class Reader
{
public:
    explicit Reader(QStringList tokens)
        : m_tokens(std::move(tokens))
    { }

    QSet<QString> functions()
    {
        readScope(false);
        return m_functions;
    }

private:
    QStringList m_tokens;
    qsizetype m_at = 0;
    QSet<QString> m_functions;

    bool atEnd() const { return m_at >= m_tokens.size(); }
    // Past the end this gives an empty string, which equals no token, so callers may look ahead
    // without checking the size.
    const QString &peek(qsizetype ahead = 0) const
    {
        static const QString none;
        return m_at + ahead < m_tokens.size() ? m_tokens[m_at + ahead] : none;
    }

    // Skips a bracketed group that starts at the current token.
    void skipGroup()
    {
        int depth = 0;
        do {
            const QString &t = peek();
            if (t == u"(" || t == u"{" || t == u"[")
                ++depth;
            else if (t == u")" || t == u"}" || t == u"]")
                --depth;
            ++m_at;
        } while (!atEnd() && depth > 0);
    }

    void skipTemplateParameters()
    {
        int depth = 0;
        do {
            if (peek() == u"<")
                ++depth;
            else if (peek() == u">")
                --depth;
            else if (peek() == u"(")
                skipGroup(), --m_at;
            ++m_at;
        } while (!atEnd() && depth > 0);
    }

    // Skips to the end of the statement: its ';', or the brace that closes its body.
    void skipStatement()
    {
        while (!atEnd()) {
            if (peek() == u";") {
                ++m_at;
                return;
            }
            // Belongs to the enclosing scope, so it is left for readScope() to end on.
            if (peek() == u"}")
                return;
            if (peek() == u"{") {
                skipGroup();
                if (peek() == u";")
                    ++m_at;
                return;
            }
            if (peek() == u"(" || peek() == u"[")
                skipGroup();
            else
                ++m_at;
        }
    }

    // Reads declarations up to the brace that closes the scope.
    void readScope(bool fileLocal)
    {
        while (!atEnd() && peek() != u"}") {
            if (peek() == u";") {
                ++m_at;
            } else if (peek() == u"namespace" && (peek(1) == u"{" || peek(2) == u"{" || peek(2) == u"::")) {
                // The condition above accepts `namespace {`, `namespace a {` and `namespace a::b
                // {`; an alias such as `namespace a = b;` is read as a declaration. Everything
                // nested in an anonymous namespace stays file-local, named namespaces included.
                const bool anonymous = peek(1) == u"{";
                while (peek() != u"{")
                    ++m_at;
                ++m_at;
                readScope(fileLocal || anonymous);
                // readScope() stopped on the closing brace; this steps over it.
                ++m_at;
            } else {
                readDeclaration(fileLocal);
            }
        }
    }

    void readDeclaration(bool fileLocal)
    {
        // Walks to the token that shows what is declared, keeping the last word seen as the name.
        // In `int twice(int x) {` the name is first `int`, then `twice`, and the '(' ends the
        // walk.
        bool isStatic = false;
        int angles = 0;
        QString name;
        bool qualified = false;
        while (!atEnd()) {
            const QString &t = peek();
            if (t == u"template" && peek(1) == u"<") {
                ++m_at;
                skipTemplateParameters();
                continue;
            }
            if (t == u"[" && peek(1) == u"[") {
                skipGroup();
                continue;
            }
            // Inside template arguments a '(' does not end the walk. For
            // `QList<std::function<void(int)>> handlers()` the count goes to 2, `(int)` is
            // skipped, the two '>' bring it back to 0, and the name becomes `handlers`.
            if (t == u"<" && !name.isEmpty())
                ++angles;
            else if (t == u">" && angles > 0)
                --angles;
            else if (t == u"(" && angles > 0)
                skipGroup(), --m_at;
            else if (angles == 0 && (t == u"(" || t == u"{" || t == u"=" || t == u";" || t == u"[" || t == u":"))
                break;
            if (t == u"static")
                isStatic = true;
            if (t == u"operator") {
                name = t;
                ++m_at;
                while (!atEnd() && peek() != u"(")
                    name += peek(), ++m_at;
                break;
            }
            if (isIdentifierChar(t[0])) {
                // A name after `::`, as in `Row::f`, defines something declared elsewhere and is
                // not counted at the end.
                qualified = m_at > 0 && m_tokens[m_at - 1] == u"::";
                name = t;
            }
            ++m_at;
        }
        // Types, variables and aliases end up here. Skipping the whole statement also skips a
        // class body, so member functions are not collected.
        if (peek() != u"(" || name.isEmpty()) {
            skipStatement();
            return;
        }
        skipGroup();
        // A macro call may have no semicolon, so reading resumes right after its parentheses.
        // Skipping a statement here would swallow the function that follows.
        if (isMacroName(name)) {
            if (peek() == u";")
                ++m_at;
            return;
        }
        // A body after the parameters (and any qualifiers or trailing return type) makes it a
        // function definition; a ';' first, a variable or a declaration.
        while (!atEnd() && peek() != u"{" && peek() != u";" && peek() != u"=" && peek() != u"}") {
            if (peek() == u"(")
                skipGroup();
            else
                ++m_at;
        }
        const bool defined = peek() == u"{";
        // In a constructor with `m_y{x}` among its initialisers this skips only `{x}`. The real
        // body is then read as a declaration without a name and skipped too.
        skipStatement();
        if (defined && !qualified && (fileLocal || isStatic))
            m_functions.insert(name);
    }
};

} // namespace

QSet<QString> fileLocalFunctions(const QString &source)
{
    return Reader(tokens(codeOnly(source))).functions();
}

QStringList sharedFileLocalFunctions(const QString &root)
{
    QHash<QString, QStringList> filesByName;
    QDirIterator it(root, {u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // The error takes the place of the list, so a caller that expects an empty list fails
        // instead of passing over the file.
        if (!file.open(QIODevice::ReadOnly))
            return {u"cannot read "_s + path};
        // Each file gives a name once, however many overloads it has, so more than one entry means
        // more than one file.
        for (const QString &name : fileLocalFunctions(QString::fromUtf8(file.readAll())))
            filesByName[name].append(QDir(root).relativeFilePath(path));
    }
    QStringList shared;
    for (auto entry = filesByName.cbegin(); entry != filesByName.cend(); ++entry) {
        if (entry->size() > 1) {
            QStringList files = *entry;
            files.sort();
            shared.append(entry.key() + u": "_s + files.join(u' '));
        }
    }
    // QHash has no fixed order, so sorting keeps the result the same from run to run.
    shared.sort();
    return shared;
}
