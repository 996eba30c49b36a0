#pragma once

#include "JSONValue.h"

#include <QAnyStringView>
#include <QList>

#include <initializer_list>
#include <utility>

// The members of a JSON object: unique keys, no order of their own (iteration is by key).
class JSONObject
{
public:
    struct Member
    {
        QString key;
        JSONValue value;
    };
    using const_iterator = QList<Member>::const_iterator;

    JSONObject() = default;
    JSONObject(std::initializer_list<std::pair<QString, JSONValue>> members);
    // Members in any order; of repeated keys the last wins.
    static JSONObject fromMembers(QList<Member> members);

    qsizetype size() const { return m_members.size(); }
    bool isEmpty() const { return m_members.isEmpty(); }
    bool contains(QAnyStringView key) const;
    // The member's value, or null when there is none.
    const JSONValue &value(QAnyStringView key) const;
    const JSONValue &operator[](QAnyStringView key) const { return value(key); }

    void insert(QString key, JSONValue value);
    bool remove(QAnyStringView key);

    const_iterator begin() const { return m_members.cbegin(); }
    const_iterator end() const { return m_members.cend(); }

    friend bool operator==(const JSONObject &a, const JSONObject &b);

private:
    friend class JSONReader;
    // For the reader: members whose keys already ascend, without repeats.
    static JSONObject fromOrderedMembers(QList<Member> members);
    // Whether key a comes before key b.
    static bool keyBefore(const QString &a, const QString &b);

    const_iterator find(QAnyStringView key) const;

    QList<Member> m_members;
};
