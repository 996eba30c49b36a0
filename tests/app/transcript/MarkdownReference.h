#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <functional>

// What markdown-it's HTML for a text (rendered with `xhtmlOut`, so that it reads as XML) shows under
// the transcript page's design: raw HTML stays text (markdown-it escapes it), a remote picture is a
// link to it and a data picture a picture, tables sit in a box and align their cells by class, only
// http, https, mailto and data picture addresses are kept, and only language classes. One entry per
// element, in document order, as the page's tests describe what the page drew: the tag, its
// attributes sorted, and its text (as it is when the element holds no other element, without
// any white space when it does).
namespace MarkdownReference {

using namespace Qt::StringLiterals;

namespace Detail {

struct Element
{
    QString tag;
    QStringList attributes;
    QString text;
    bool leaf = true;
};

inline bool allowedAddress(QString address)
{
    address.remove(
        QRegularExpression(u"[\\x{0}-\\x{20}\\x{A0}\\x{1680}\\x{180E}\\x{2000}-\\x{2029}\\x{205F}\\x{3000}]"_s));
    return QRegularExpression(
        u"^(?:https?:|mailto:|data:image/(?:png|gif|jpeg|webp);)"_s, QRegularExpression::CaseInsensitiveOption)
        .match(address)
        .hasMatch();
}

} // namespace Detail

inline QStringList structure(const QString &html)
{
    using Detail::allowedAddress;
    using Detail::Element;
    QList<Element> elements;
    // Indexes in `elements` of the open elements; -1 for the root.
    QList<qsizetype> open{-1};
    const auto addText = [&](const QString &text) {
        for (qsizetype index : std::as_const(open)) {
            if (index >= 0)
                elements[index].text += text;
        }
    };
    QXmlStreamReader reader(u"<root>"_s + html + u"</root>"_s);
    reader.readNext();
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isCharacters()) {
            addText(reader.text().toString());
        } else if (reader.isStartElement()) {
            if (reader.name() == u"root")
                continue;
            for (qsizetype index : std::as_const(open)) {
                if (index >= 0)
                    elements[index].leaf = false;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            Element element{reader.name().toString().toUpper(), {}, {}};
            QString text;
            if (element.tag == u"IMG") {
                const QString source = attributes.value(u"src"_s).toString();
                const QString alternative = attributes.value(u"alt"_s).toString();
                if (!source.startsWith(u"data:image/", Qt::CaseInsensitive)) {
                    element.tag = u"A"_s;
                    element.attributes.append(u"class=image-link"_s);
                    if (allowedAddress(source))
                        element.attributes.append(u"href="_s + source);
                    text = alternative.isEmpty() ? source : alternative;
                } else {
                    if (allowedAddress(source))
                        element.attributes.append(u"src="_s + source);
                    element.attributes.append(u"alt="_s + alternative);
                }
                if (attributes.hasAttribute(u"title"_s))
                    element.attributes.append(u"title="_s + attributes.value(u"title"_s).toString());
            } else if (element.tag == u"TABLE") {
                elements.append({u"DIV"_s, {u"class=table"_s}, {}, false});
                open.append(elements.size() - 1);
            } else if (element.tag == u"TH" || element.tag == u"TD") {
                const QRegularExpressionMatch alignment = QRegularExpression(u"text-align:(left|center|right)"_s)
                                                              .match(attributes.value(u"style"_s).toString());
                if (alignment.hasMatch())
                    element.attributes.append(u"class=align-"_s + alignment.captured(1));
            } else {
                for (const QXmlStreamAttribute &attribute : attributes) {
                    const QString name = attribute.name().toString();
                    const QString value = attribute.value().toString();
                    if ((name == u"href" || name == u"src") && !allowedAddress(value))
                        continue;
                    if (name == u"class") {
                        QStringList kept;
                        for (const QString &part : value.split(u' ', Qt::SkipEmptyParts)) {
                            if (QRegularExpression(u"^language-[\\w+#.-]{1,40}$"_s).match(part).hasMatch())
                                kept.append(part);
                        }
                        if (!kept.isEmpty())
                            element.attributes.append(u"class="_s + kept.join(u' '));
                        continue;
                    }
                    element.attributes.append(name + u'=' + value);
                }
            }
            element.attributes.sort();
            elements.append(element);
            open.append(elements.size() - 1);
            addText(text);
        } else if (reader.isEndElement()) {
            if (reader.name() == u"root")
                break;
            const QString tag = elements[open.last()].tag;
            open.removeLast();
            if (tag == u"TABLE")
                open.removeLast();
        }
    }
    if (reader.hasError())
        return {u"<unreadable HTML: "_s + reader.errorString() + u'>'};
    QStringList entries;
    for (const Element &element : std::as_const(elements)) {
        QString text = element.text;
        if (!element.leaf)
            text.remove(QRegularExpression(u"\\s"_s, QRegularExpression::UseUnicodePropertiesOption));
        entries.append(
            element.tag + u':' + element.attributes.join(u',') + u':' + (element.tag == u"PRE" ? QString() : text));
    }
    return entries;
}

} // namespace MarkdownReference
