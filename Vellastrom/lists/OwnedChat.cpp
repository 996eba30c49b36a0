/*
 * Gives a chat its identity across bots and its place in the sorted lists. The order is total over
 * update time, profile id and session id, with both ids compared by compareCodePoints().
 */
#include "lists/OwnedChat.h"

using namespace Qt::StringLiterals;

namespace {

// The order of the code points of the composed forms. UTF-16 order differs from code-point order
// only where a surrogate meets a unit above the surrogate range; those are swapped here.
int compareCodePoints(const QString &first, const QString &second)
{
    const QString a = first.normalized(QString::NormalizationForm_C);
    const QString b = second.normalized(QString::NormalizationForm_C);
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        // Below 0xD800 both orders agree. Above it, surrogates move up to 0xF800 and higher, and
        // the other units down by 0x800. U+E000 against U+10000 (first unit 0xD800) thus compares
        // 0xD800 with 0xF800, and U+E000 comes first.
        if (x >= 0xD800 && y >= 0xD800) {
            x = QChar::isSurrogate(x) ? char16_t(x + 0x2000) : char16_t(x - 0x800);
            y = QChar::isSurrogate(y) ? char16_t(y + 0x2000) : char16_t(y - 0x800);
        }
        return x < y ? -1 : 1;
    }
    // When one text begins with the other, the shorter comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

QString OwnedChat::id() const
{
    return id(profileID, session.id);
}

QString OwnedChat::id(const QString &profileID, const QString &sessionID)
{
    // The separator keeps "a" with "bc" apart from "ab" with "c".
    return profileID + QChar(u'\0') + sessionID;
}

bool OwnedChat::isOrderedBefore(const OwnedChat &first, const OwnedChat &second)
{
    // The comparison is reversed here, so the later time comes first.
    if (first.session.updatedAt != second.session.updatedAt)
        return first.session.updatedAt > second.session.updatedAt;
    if (const int profileOrder = compareCodePoints(first.profileID, second.profileID); profileOrder != 0)
        return profileOrder < 0;
    return compareCodePoints(first.session.id, second.session.id) < 0;
}

QVariantMap OwnedChat::toVariant() const
{
    return {
        {u"chatID"_s, id()}, {u"profileID"_s, profileID}, {u"sessionID"_s, session.id}, {u"title"_s, session.title}};
}
