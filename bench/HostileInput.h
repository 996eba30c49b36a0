#pragma once

#include "model/ChatMessage.h"
#include "model/JSONValue.h"

#include <QList>
#include <QString>

#include <sys/resource.h>

// Server input of about one megabyte shaped to make a reader do the most work: what one reply or
// one history page of a broken or hostile server can hold.
inline constexpr qsizetype hostileBytes = 1'000'000;

// Numbered copies of a unit, the number put where the unit holds "#", until the text has the size.
inline QString numberedText(const QString &unit, qsizetype size = hostileBytes)
{
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += QString(unit).replace(u'#', QString::number(i));
    return text;
}

// Message records, each made by the function from its number, until their JSON reaches the size.
template <typename Record> QList<ChatMessage> hostileMessages(Record record, qsizetype size = hostileBytes)
{
    QList<ChatMessage> messages;
    for (qsizetype bytes = 0, i = 0; bytes < size; ++i) {
        const JSONValue json = record(i);
        bytes += json.toJson().size();
        messages.append(ChatMessage::fromJson(json, QString::number(i)));
    }
    return messages;
}

// The JSON of one message record whose array member, made of elements from the function, reaches
// the size.
template <typename Element>
JSONValue recordWithList(const QString &member, Element element, qsizetype size = hostileBytes)
{
    JSONArray list;
    for (qsizetype bytes = 0, i = 0; bytes < size; ++i) {
        list.append(element(i));
        bytes += list.constLast().toJson().size() + 1;
    }
    return JSONObject{
        {QStringLiteral("id"), QStringLiteral("m")}, {QStringLiteral("role"), QStringLiteral("user")}, {member, list}};
}

// The largest resident size of the process so far.
inline long peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}
