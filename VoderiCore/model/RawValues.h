#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

// Enumerations whose cases have text raw values. A specialisation of RawValues<E> lists the raw
// value of each case in declaration order, which is also the order of allCases<E>():
//   template <> struct RawValues<Kind> { static constexpr std::array<QStringView, 2> names{u"a", u"b"}; };
template <typename E> struct RawValues;

template <typename E> QString rawValue(E value)
{
    return RawValues<E>::names[std::size_t(value)].toString();
}

// The case whose raw value is exactly the text (case-sensitive), or none.
template <typename E> std::optional<E> fromRawValue(QStringView text)
{
    const auto &names = RawValues<E>::names;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index] == text)
            return E(index);
    }
    return std::nullopt;
}

template <typename E> QList<E> allCases()
{
    QList<E> cases;
    for (std::size_t index = 0; index < RawValues<E>::names.size(); ++index)
        cases.append(E(index));
    return cases;
}
