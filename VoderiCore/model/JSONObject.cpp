#include "JSONObject.h"

#include <algorithm>
#include <type_traits>

namespace {

// Keys are kept in the order of their code points, the order in which Qt compares UTF-8 with
// UTF-16, so that a key is found the same in either. Plain UTF-16 comparison would put U+E000 to
// U+FFFF after the surrogates of the higher planes.
int compareCodePoints(QStringView a, QStringView b)
{
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ia == a.end() || ib == b.end())
        return int(ib == b.end()) - int(ia == a.end());
    // Moves the surrogates above the rest of the basic plane; below U+D800 nothing changes.
    const auto rank = [](QChar c) {
        const char16_t unit = c.unicode();
        return unit < 0xD800 ? unit : unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
    };
    return rank(*ia) - rank(*ib);
}

int compareKeys(const QString &key, QAnyStringView other)
{
    return other.visit([&key](auto view) {
        if constexpr (std::is_same_v<decltype(view), QStringView>)
            return compareCodePoints(key, view);
        else
            return QAnyStringView::compare(key, view);
    });
}

bool keyLess(const JSONObject::Member &member, QAnyStringView key)
{
    return compareKeys(member.key, key) < 0;
}

} // namespace

JSONObject::JSONObject(std::initializer_list<std::pair<QString, JSONValue>> members)
{
    QList<Member> list;
    list.reserve(qsizetype(members.size()));
    for (const auto &member : members)
        list.append({member.first, member.second});
    *this = fromMembers(std::move(list));
}

JSONObject JSONObject::fromMembers(QList<Member> members)
{
    const auto byKey = [](const Member &a, const Member &b) { return compareCodePoints(a.key, b.key) < 0; };
    if (!std::is_sorted(members.begin(), members.end(), byKey))
        std::stable_sort(members.begin(), members.end(), byKey);
    // Keep the last of each run of equal keys.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (kept > 0 && members[kept - 1].key == members[i].key)
            members[kept - 1].value = std::move(members[i].value);
        else if (kept++ != i)
            members[kept - 1] = std::move(members[i]);
    }
    members.resize(kept);
    JSONObject object;
    object.m_members = std::move(members);
    return object;
}

bool JSONObject::keyBefore(const QString &a, const QString &b)
{
    return compareCodePoints(a, b) < 0;
}

JSONObject::const_iterator JSONObject::find(QAnyStringView key) const
{
    const auto it = std::lower_bound(m_members.cbegin(), m_members.cend(), key, keyLess);
    if (it != m_members.cend() && compareKeys(it->key, key) == 0)
        return it;
    return m_members.cend();
}

bool JSONObject::contains(QAnyStringView key) const
{
    return find(key) != m_members.cend();
}

const JSONValue &JSONObject::value(QAnyStringView key) const
{
    const auto it = find(key);
    return it == m_members.cend() ? JSONValue::null() : it->value;
}

void JSONObject::insert(QString key, JSONValue value)
{
    const auto it = std::lower_bound(m_members.begin(), m_members.end(), QAnyStringView(key), keyLess);
    if (it != m_members.end() && it->key == key)
        it->value = std::move(value);
    else
        m_members.insert(it, {std::move(key), std::move(value)});
}

bool JSONObject::remove(QAnyStringView key)
{
    const auto it = find(key);
    if (it == m_members.cend())
        return false;
    m_members.remove(it - m_members.cbegin());
    return true;
}

bool operator==(const JSONObject &a, const JSONObject &b)
{
    if (a.size() != b.size())
        return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->key != ib->key || !(ia->value == ib->value))
            return false;
    }
    return true;
}
