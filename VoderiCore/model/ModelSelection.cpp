/*
 * Gives a provider and model pair its identity: a validity check, a text key and a hash over the
 * two fields that equality compares.
 */
#include "ModelSelection.h"

#include <QHashFunctions>
#include <QList>

namespace {

bool isAcceptableIdentifier(const QString &text)
{
    if (text.isEmpty() || text.startsWith(u'-'))
        return false;
    // Characters beyond the BMP take two UTF-16 units, so the category is tested for each whole
    // code point.
    const auto codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        switch (QChar::category(codePoint)) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
        case QChar::Other_Format:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace

QString ModelSelection::id() const
{
    // Valid names hold no control character, so the NUL can only be the separator: "a" with "bc"
    // and "ab" with "c" give different ids.
    return provider + QChar(u'\0') + model;
}

bool ModelSelection::isValid(const QString &provider, const QString &model)
{
    return isAcceptableIdentifier(provider) && isAcceptableIdentifier(model);
}

size_t qHash(const ModelSelection &selection, size_t seed)
{
    return qHashMulti(seed, selection.provider, selection.model);
}
