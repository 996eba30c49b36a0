/*
 * Holds the icon being edited apart from the store until it is saved. Edits copy the current icon,
 * change the copy and pass it to setAppearance(), which announces only a real difference. load()
 * must have run with a store set before save() does anything, because it supplies the base
 * revision and the loaded flag. Picture imports run as detached coroutines that end in
 * takePicture(), and m_photo tells them whether their pick is still the wanted one.
 */
#include "botscreens/BotAppearanceDraft.h"

#include "bots/BotAppearanceStore.h"
#include "botscreens/BotPhotoImport.h"
#include "botscreens/ChickColorChoice.h"
#include "companion/ChickPreset.h"
#include "design/BotIconDescription.h"
#include "design/FileDialogs.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "support/OptionalText.h"

#include <QQmlEngine>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

// Points into the given chick, so the result must not outlive it. An unknown slot gives null,
// which setChickColor() takes as no change.
ChickColor *colorSlot(ChickAvatar &chick, QStringView slot)
{
    if (slot == u"body")
        return &chick.body;
    if (slot == u"shell")
        return &chick.shell;
    if (slot == u"eyes")
        return &chick.eyes;
    if (slot == u"beak")
        return &chick.beak;
    if (slot == u"accent")
        return &chick.accent;
    if (slot == u"background")
        return &chick.background;
    return nullptr;
}

// The enum type follows from the field, so a raw value belonging to another field, or to none,
// leaves the field as it was.
template <typename E> void choose(E &field, QStringView choice)
{
    if (const auto value = fromRawValue<E>(choice))
        field = *value;
}

} // namespace

BotAppearanceDraft::BotAppearanceDraft(QObject *parent)
    : QObject(parent)
    , m_appearance(BotAppearance::initial(u"default"))
{ }

void BotAppearanceDraft::setStore(BotAppearanceStore *store)
{
    if (store == m_store)
        return;
    m_store = store;
    Q_EMIT storeChanged();
}

void BotAppearanceDraft::setProfileID(const QString &profileID)
{
    if (profileID == m_profileID)
        return;
    m_profileID = profileID;
    Q_EMIT profileIDChanged();
}

bool BotAppearanceDraft::canSave() const
{
    // Also when nothing changed: saving the icon as it is is the user's to choose.
    if (!m_loaded)
        return false;
    return m_appearance.style != BotIconStyle::photo || m_appearance.image.has_value();
}

QString BotAppearanceDraft::selectedPreset() const
{
    for (const ChickPreset preset : allCases<ChickPreset>()) {
        if (avatar(preset) == m_appearance.chick)
            return rawValue(preset);
    }
    return {};
}

QString BotAppearanceDraft::description() const
{
    return BotIconDescription::of(m_appearance);
}

QVariant BotAppearanceDraft::errorValue() const
{
    return optionalTextVariant(m_error);
}

bool BotAppearanceDraft::canOpenDialog(const QString &type)
{
    // An empty text means the dialog can be made; an error already shown then stays.
    const QString failure = FileDialogs::unavailable(qmlEngine(this), type);
    if (failure.isEmpty())
        return true;
    setError(failure);
    return false;
}

void BotAppearanceDraft::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void BotAppearanceDraft::setAppearance(BotAppearance appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = std::move(appearance);
    Q_EMIT changed();
}

void BotAppearanceDraft::load()
{
    // Without a store the draft stays unloaded, so a later call can still read the icon.
    if (m_loaded || !m_store)
        return;
    // The stored style is kept: opening on another style would turn an unchanged photo or
    // symbol icon into a chick on save.
    m_appearance = m_store->appearance(m_profileID);
    m_baseRevision = m_store->state().revisions().value(m_profileID, 0);
    m_loaded = true;
    // Emitted directly, not through setAppearance(): loaded, canSave and the revision change even
    // when the stored icon equals the placeholder from the constructor.
    Q_EMIT changed();
}

void BotAppearanceDraft::save()
{
    if (!canSave() || !m_store)
        return;
    // Passes the revision seen at load time rather than the store's present one, so a revision
    // that arrived during editing is not mistaken for the base of this edit.
    m_store->save(m_appearance, m_profileID, m_baseRevision);
    Q_EMIT saved();
}

void BotAppearanceDraft::reset()
{
    // The base revision stays as loaded, so saving after a reset still counts as an edit of the
    // icon that was read.
    setAppearance(BotAppearance::initial(m_profileID));
}

void BotAppearanceDraft::shuffle()
{
    editChick([](ChickAvatar &chick) { chick = ChickAvatar::random(*QRandomGenerator::global()); });
}

void BotAppearanceDraft::setStyle(const QString &style)
{
    BotAppearance edited = m_appearance;
    // Only the style changes. The chick, symbol and picture remain, so switching to another style
    // and back loses nothing.
    choose(edited.style, style);
    setAppearance(std::move(edited));
}

void BotAppearanceDraft::setSymbol(const QString &symbol)
{
    BotAppearance edited = m_appearance;
    edited.symbol = symbol;
    setAppearance(std::move(edited));
}

void BotAppearanceDraft::setColor(const QString &color)
{
    BotAppearance edited = m_appearance;
    edited.color = color;
    setAppearance(std::move(edited));
}

void BotAppearanceDraft::editChick(const std::function<void(ChickAvatar &)> &edit)
{
    BotAppearance edited = m_appearance;
    edit(edited.chick);
    setAppearance(std::move(edited));
}

void BotAppearanceDraft::applyPreset(const QString &preset)
{
    if (const auto chosen = fromRawValue<ChickPreset>(preset))
        editChick([&](ChickAvatar &chick) { chick = avatar(*chosen); });
}

void BotAppearanceDraft::setChickColor(const QString &slot, int rgb)
{
    editChick([&](ChickAvatar &chick) {
        if (ChickColor *color = colorSlot(chick, slot))
            *color = ChickColor(quint32(rgb));
    });
}

void BotAppearanceDraft::setCustomChickColor(const QString &slot, const QColor &color)
{
    // The picker may deliver another colour model, so the components are read from an RGB form.
    // The packed result, at most 0xFFFFFF or 16777215, fits the int that setChickColor() takes.
    const QColor rgb = color.toExtendedRgb();
    setChickColor(slot, int(ChickColorChoice::fromComponents(rgb.redF(), rgb.greenF(), rgb.blueF()).rgb));
}

void BotAppearanceDraft::setChickChoice(const QString &field, const QString &choice)
{
    editChick([&](ChickAvatar &chick) {
        if (field == u"expression")
            choose(chick.expression, choice);
        else if (field == u"beakStyle")
            choose(chick.beakStyle, choice);
        else if (field == u"shellStyle")
            choose(chick.shellStyle, choice);
        else if (field == u"accessory")
            choose(chick.accessory, choice);
        else if (field == u"backdrop")
            choose(chick.backdrop, choice);
    });
}

void BotAppearanceDraft::setCheeks(bool cheeks)
{
    editChick([&](ChickAvatar &chick) { chick.cheeks = cheeks; });
}

void BotAppearanceDraft::pickPhoto(const QUrl &photo)
{
    if (photo == m_photo)
        return;
    // Set before the import starts, because importPicture() compares its own photo with this one
    // when it ends.
    m_photo = photo;
    Q_EMIT photoChanged();
    // An empty URL forgets the pick: a decode still running is dropped, and the same photo can be
    // picked again. The picture already in the copy stays.
    if (photo.isEmpty())
        return;
    FileDialogs::remember(FileDialogs::Place::Pictures, photo);
    runDetached(importPicture(BotPhotoImport::photo(photo), photo));
}

void BotAppearanceDraft::importImageFile(const QUrl &file)
{
    FileDialogs::remember(FileDialogs::Place::Pictures, file);
    // The empty URL marks this as a file import, which a later photo pick does not displace.
    runDetached(importPicture(BotPhotoImport::imageFile(file), QUrl()));
}

QCoro::Task<void> BotAppearanceDraft::importPicture(QCoro::Task<QByteArray> import, QUrl photo)
{
    // Taken before the wait, since the draft may be gone afterwards. The token is a local copy in
    // the coroutine, so it can be checked without touching a member.
    const CancellationToken alive = m_lifetime.token();
    countImport(+1);
    Attempt<QByteArray> decoded = co_await attempt(std::move(import));
    if (alive.isCancelled())
        co_return;
    // Must come before the return for a replaced pick, or the count would never fall back to zero
    // and importing would stay true.
    countImport(-1);
    // If photo A is picked and then B, m_photo is B when A ends, so A is dropped whichever decode
    // finishes first.
    if (photo != m_photo && !photo.isEmpty())
        co_return;
    takePicture(decoded.value, decoded.failure);
}

void BotAppearanceDraft::countImport(int change)
{
    // Imports can overlap, so they are counted. With two running the count goes 0, 1, 2, 1, 0, and
    // the signal is emitted only on the first and last step.
    const bool wasImporting = isImporting();
    m_importsRunning += change;
    if (isImporting() != wasImporting)
        Q_EMIT importingChanged();
}

void BotAppearanceDraft::takePicture(const std::optional<QByteArray> &jpeg, const std::exception_ptr &failure)
{
    // The copy keeps its earlier picture on failure. The picture may be dereferenced further down
    // only because this branch has returned.
    if (failure) {
        if (!isCancellation(failure))
            setError(failureMessage(failure));
        return;
    }
    BotAppearance edited = m_appearance;
    edited.image = *jpeg;
    setAppearance(std::move(edited));
    // A success clears whatever error was showing, including one left by canOpenDialog().
    setError(std::nullopt);
}
