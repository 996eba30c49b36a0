#pragma once

#include "async/LifetimeGuard.h"
#include "design/BotAppearanceValue.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <functional>

#include <optional>

class BotAppearanceStore;

// What the icon editor edits: a private copy of one bot's icon, read from its server's
// appearance store once the sheet shows (load) and handed back to the store, with the companion
// revision it was read at, only on save. Also the photo and image-file imports that put a
// picture into the copy, and their failure text. One per presentation of the sheet.
class BotAppearanceDraft : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("bots/BotAppearanceStore.h")
    Q_PROPERTY(BotAppearanceStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString profileID READ profileID WRITE setProfileID NOTIFY profileIDChanged)
    Q_PROPERTY(BotAppearanceValue appearance READ appearanceValue NOTIFY changed)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY changed)
    Q_PROPERTY(qint64 baseRevision READ baseRevision NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // The raw value of the preset the chick is exactly, or "".
    Q_PROPERTY(QString selectedPreset READ selectedPreset NOTIFY changed)
    // What a screen reader says for the edited icon.
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
    Q_PROPERTY(QUrl photo READ photo NOTIFY photoChanged)
    // True while a picked photo or image file is being read and re-encoded.
    Q_PROPERTY(bool importing READ isImporting NOTIFY importingChanged)

public:
    explicit BotAppearanceDraft(QObject *parent = nullptr);

    BotAppearanceStore *store() const { return m_store; }
    void setStore(BotAppearanceStore *store);
    const QString &profileID() const { return m_profileID; }
    void setProfileID(const QString &profileID);

    const BotAppearance &appearance() const { return m_appearance; }
    bool isLoaded() const { return m_loaded; }
    qint64 baseRevision() const { return m_baseRevision; }
    // Once loaded, unless a photo icon lacks its photo; also when nothing changed.
    bool canSave() const;
    QString selectedPreset() const;
    QString description() const;
    const std::optional<QString> &error() const { return m_error; }
    const QUrl &photo() const { return m_photo; }
    bool isImporting() const { return m_importsRunning > 0; }

    // Reads the bot's icon (its initial one when none is stored) and the revision it is based on,
    // once: later calls change nothing, so edits survive the sheet showing again. The icon keeps
    // its style.
    Q_INVOKABLE void load();
    // Hands the copy to the store, based on the revision read by load(); nothing while canSave is
    // false. Then `saved` tells the sheet to close.
    Q_INVOKABLE void save();
    // The bot's initial icon, style and picture included; a failure text stays.
    Q_INVOKABLE void reset();
    // A random chick; the style and the rest stay.
    Q_INVOKABLE void shuffle();

    // "chick", "symbol" or "photo".
    Q_INVOKABLE void setStyle(const QString &style);
    Q_INVOKABLE void setSymbol(const QString &symbol);
    Q_INVOKABLE void setColor(const QString &color);
    // Replaces the whole chick with the preset's.
    Q_INVOKABLE void applyPreset(const QString &preset);
    // slot: "body", "shell", "eyes", "beak", "accent" or "background"; rgb: 0xRRGGBB.
    Q_INVOKABLE void setChickColor(const QString &slot, int rgb);
    // A colour from the colour picker, converted to what the chick stores.
    Q_INVOKABLE void setCustomChickColor(const QString &slot, const QColor &color);
    // field: "expression", "beakStyle", "shellStyle", "accessory" or "backdrop"; choice: a raw
    // value of that field.
    Q_INVOKABLE void setChickChoice(const QString &field, const QString &choice);
    Q_INVOKABLE void setCheeks(bool cheeks);

    // Whether a dialog of that QtQuick.Dialogs type can be made here; when not, why becomes the
    // error.
    Q_INVOKABLE bool canOpenDialog(const QString &type);
    // A photo picked in the picture dialog becomes the icon's picture (the style stays). Picking
    // the photo already picked does nothing; a pick still decoding when another comes is dropped
    // without a word, and so is one that ends after the sheet went. The picture dialog opens next
    // in its folder.
    Q_INVOKABLE void pickPhoto(const QUrl &photo);
    // An image file chosen in the file dialog becomes the icon's picture (the style stays); the
    // file dialog opens next in its folder.
    Q_INVOKABLE void importImageFile(const QUrl &file);

Q_SIGNALS:
    void storeChanged();
    void profileIDChanged();
    void changed();
    void errorChanged();
    void photoChanged();
    void importingChanged();
    void saved();

private:
    BotAppearanceValue appearanceValue() const { return {m_appearance}; }
    QVariant errorValue() const;
    void setError(std::optional<QString> error);
    void setAppearance(BotAppearance appearance);
    void countImport(int change);
    void editChick(const std::function<void(ChickAvatar &)> &edit);
    // Awaits an import, then puts its picture into the copy, unless it is a photo pick (`photo`;
    // empty for an image file) that another pick has replaced meanwhile.
    QCoro::Task<void> importPicture(QCoro::Task<QByteArray> import, QUrl photo);
    // Puts an imported picture into the copy, or shows why there is none.
    void takePicture(const std::optional<QByteArray> &jpeg, const std::exception_ptr &failure);

    QPointer<BotAppearanceStore> m_store;
    QString m_profileID;
    BotAppearance m_appearance;
    bool m_loaded = false;
    qint64 m_baseRevision = 0;
    std::optional<QString> m_error;
    QUrl m_photo;
    int m_importsRunning = 0;
    LifetimeGuard m_lifetime;
};
