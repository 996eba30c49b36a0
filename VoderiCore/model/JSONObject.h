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
    // A copy of an object of a read document has members of its own.
    JSONObject(const JSONObject &other)
        : m_members(other.isInDocument() ? QList<Member>(other.begin(), other.end()) : other.m_members)
    { }
    JSONObject(JSONObject &&other) noexcept = default;
    JSONObject &operator=(const JSONObject &other)
    {
        if (this != &other)
            *this = JSONObject(other);
        return *this;
    }
    JSONObject &operator=(JSONObject &&other) noexcept = default;
    ~JSONObject() = default;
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
    // For the reader: the members in a read document's storage, their keys ascending without
    // repeats. The object does not own them; only the document holds such an object.
    JSONObject(const Member *members, qsizetype count)
        : m_members(QArrayDataPointer<Member>(nullptr, const_cast<Member *>(members), count))
    { }
    // Members that the list does not own take no room of its own.
    bool isInDocument() const { return !m_members.isEmpty() && m_members.capacity() == 0; }
    // Whether key a comes before key b.
    static bool keyBefore(const QString &a, const QString &b);

    const_iterator find(QAnyStringView key) const;

    QList<Member> m_members;
};
