/*
 * Seals push notifications as a sender would, opens them with a PushDecryptionIdentity and checks
 * which step refuses a bad one. Table rows change a PushCase, build turns it into a signed and
 * sealed envelope, and openNotification must then return the destination and preview or fail with
 * the expected kind of error. The kind matters, since it shows how far opening got: a refusal by
 * rule, a cryptographic failure or unreadable JSON. One sender and one identity, set up in
 * initTestCase, are shared by the tests. Further tests cover keys, the signing context, stored
 * records and a comparison of two JSON readers.
 */
#include "OpeningOutcome.h"
#include "PushTestSender.h"

#include "companion/PushDecryptionIdentity.h"
#include "companion/PushEncryptionError.h"
#include "companion/PushProtocolSettings.h"

#include "crypto/SecureRandom.h"
#include "crypto/Sha256.h"
#include "crypto/X25519PrivateKey.h"
#include "errors/CryptoError.h"
#include "errors/JsonError.h"
#include "text/StrictBase64.h"

#include <QTest>

#include <functional>

namespace {

// Exactly 64 characters, digits and small letters a to f, as opening demands. Some rows depend on
// its ends: it starts with 9 and finishes with 8.
const QString eventID = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
const QUuid serverID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
const QUuid deviceID = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
// A fixed clock, in seconds since the epoch, keeps the limits of the time window exact and
// independent of when the tests run.
constexpr double nowSeconds = 1765000000;

QDateTime at(double seconds)
{
    // Goes through milliseconds so that fractions survive: 1765000000.5 becomes 1765000000500. The
    // 64-bit cast is needed because that number does not fit in 32 bits.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
}

// One push as the server would build it, with the knobs the refusal table turns.
struct PushCase
{
    // Selects the bytes that are signed and the key that signs them. Only overContext gives a
    // signature the identity accepts.
    enum class Signing { overContext, overPayloadOnly, byOtherKey };

    EncryptedPushEnvelope::Payload payload;
    // Replaces the payload's JSON text.
    std::optional<QByteArray> payloadText = std::nullopt;
    // Kept apart from the payload so that a row can spoil the signature alone and leave the
    // content valid.
    Signing signing = Signing::overContext;
    // Replaces the signed payload record (the HPKE plaintext).
    std::optional<QByteArray> plaintext = std::nullopt;
    // Pads the plaintext with trailing white space to this many bytes.
    qsizetype plaintextSize = 0;
    // Runs after sealing, so what it changes is not covered by the encryption. The default does
    // nothing, which lets build call it without a check.
    std::function<void(EncryptedPushEnvelope &)> changeEnvelope = [](EncryptedPushEnvelope &) {};
};

using PushChange = std::function<void(PushCase &)>;

// What a reading gives, as text to compare: the record written back as JSON, or the error.
template <typename Read> QString readingOutcome(Read read)
{
    // The message is part of the result, so two readers agree on bad input only if they report the
    // same error text. The prefix keeps an error from looking like a record.
    try {
        return QString::fromUtf8(read());
    } catch (const JsonError &error) {
        return QStringLiteral("JsonError: ") + error.message();
    }
}

} // namespace

// Allows the function type to travel through QVariant as a test column. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PushChange)

class PushDecryptionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once before the tests, which is what allows the helpers to use
    // m_identity.
    void initTestCase();
    void opensWhatTheSenderSealed();
    void openingChecksEveryRule_data();
    void openingChecksEveryRule();
    void cheapChecksComeBeforeAnyKeyIsUsed();
    void identityKeysAndKeyID();
    void malformedKeysFailAtConstructionOrWhenUsed();
    void contextLayout();
    void envelopeRecord();
    void sealedRecordsReadInOnePassAsTheTreeDoes_data();
    void sealedRecordsReadInOnePassAsTheTreeDoes();
    void errorTexts();

private:
    EncryptedPushEnvelope::Payload standardPayload() const;
    // Takes a case through signing, wrapping and sealing in the sender's order, with m_identity as
    // the receiver.
    EncryptedPushEnvelope build(const PushCase &push) const;

    PushTestSender m_sender;
    // Optional because the identity can only be made once the sender's public key is known. It is
    // dereferenced without a check after initTestCase has filled it.
    std::optional<PushDecryptionIdentity> m_identity;
};

void PushDecryptionTest::initTestCase()
{
    // Without a given private key the identity makes a new one, so its key id differs from run to
    // run and no test may depend on a fixed value.
    m_identity.emplace(std::nullopt, m_sender.signingPublicKey(), serverID, deviceID);
}

EncryptedPushEnvelope::Payload PushDecryptionTest::standardPayload() const
{
    // The event id has to be the one the envelope is sealed with, since opening compares the two.
    const PushDestination destination{1, serverID, deviceID, QStringLiteral("research-bot"),
        QStringLiteral("session-1"), eventID, QStringLiteral("reply_ready")};
    // Issued 5 seconds ago and valid for 600 more, the payload lives 605 seconds, well inside the
    // limit of an hour. Rows can therefore break one time rule without touching the others.
    return {destination,
        PushNotificationPreview{QStringLiteral("Research bot"), QStringLiteral("The report is ready.")}, nowSeconds - 5,
        nowSeconds + 600};
}

EncryptedPushEnvelope PushDecryptionTest::build(const PushCase &push) const
{
    const QString keyID = m_identity->keyID();
    // These very bytes are both signed and embedded. Writing the payload out a second time could
    // change them and break the signature.
    const QByteArray payloadText = push.payloadText.value_or(push.payload.toJson().toJson());
    // Signing the context together with the payload ties the signature to this key id and event
    // id, so it cannot be moved to another envelope.
    const QByteArray context = PushDecryptionIdentity::context(keyID, eventID);
    QByteArray signature;
    switch (push.signing) {
    case PushCase::Signing::overContext:
        signature = m_sender.signingKey().signature(context + payloadText);
        break;
    case PushCase::Signing::overPayloadOnly:
        signature = m_sender.signingKey().signature(payloadText);
        break;
    case PushCase::Signing::byOtherKey:
        // A well-formed signature over the right bytes, but by a new key, so only verification
        // against the stored signing key can tell it apart.
        signature = Ed25519PrivateKey::generate().signature(context + payloadText);
        break;
    }
    // A replacement takes the place of the entire signed record, so payloadText and the signature
    // computed above then have no effect.
    QByteArray plaintext = push.plaintext.value_or(PushTestSender::signedPayloadText(payloadText, signature));
    // White space after a JSON value does not alter it, so padding changes the size and nothing
    // else. A target no larger than the text, such as the default 0, leaves it alone.
    if (push.plaintextSize > plaintext.size())
        plaintext.append(QByteArray(push.plaintextSize - plaintext.size(), ' '));
    EncryptedPushEnvelope envelope = PushTestSender::seal(m_identity->publicKey(), keyID, eventID, plaintext);
    // Has to come last: a change made before sealing would be encrypted consistently and would not
    // test a mismatch.
    push.changeEnvelope(envelope);
    return envelope;
}

void PushDecryptionTest::opensWhatTheSenderSealed()
{
    const EncryptedPushEnvelope::Payload payload = standardPayload();
    // Uses the sender's own path and not build, so the plain case does not depend on this test's
    // helpers.
    const EncryptedPushEnvelope envelope = m_sender.envelope(*m_identity, eventID, payload.toJson().toJson());
    QCOMPARE(envelope.version, 2);
    QCOMPARE(envelope.keyID, m_identity->keyID());

    const DecryptedPushNotification opened = m_identity->openNotification(envelope, at(nowSeconds));
    QCOMPARE(opened.destination, payload.destination);
    QCOMPARE(opened.preview, payload.notification);
    // Nothing is cached: the same envelope opens again the same way, also through a re-read
    // envelope and a copy of the identity.
    QCOMPARE(m_identity->openNotification(envelope, at(nowSeconds)), opened);
    const PushDecryptionIdentity copy = *m_identity;
    // Passes through JSON and a copied identity at once. Unlike openNotification, open returns
    // just the destination.
    QCOMPARE(copy.open(EncryptedPushEnvelope::fromJson(envelope.toJson()), at(nowSeconds)), payload.destination);
}

void PushDecryptionTest::openingChecksEveryRule_data()
{
    QTest::addColumn<PushChange>("change");
    QTest::addColumn<double>("now");
    QTest::addColumn<QString>("outcome");
    using Signing = PushCase::Signing;
    // The inner lambda captures the change by value because the row is used after this function
    // has returned; a reference would dangle by then.
    const auto envelope = [](const std::function<void(EncryptedPushEnvelope &)> &change) {
        return PushChange([change](PushCase &push) { push.changeEnvelope = change; });
    };
    // Alters the payload before build signs it. The signature is then valid for the altered
    // destination, and a refusal has to come from the check of its content.
    const auto destination = [](const std::function<void(PushDestination &)> &change) {
        return PushChange([change](PushCase &push) { change(push.payload.destination); });
    };
    const auto times = [](double issuedAt, double expiresAt) {
        return PushChange([=](PushCase &push) {
            push.payload.issuedAt = issuedAt;
            push.payload.expiresAt = expiresAt;
        });
    };
    // Bytes of a chosen length that decrypt to nothing, so the outcome shows whether the size
    // check or decryption stopped them.
    const auto randomCiphertext = [envelope](qsizetype size) {
        return envelope([size](EncryptedPushEnvelope &e) { e.ciphertext = SecureRandom::bytes(size); });
    };
    const double now = nowSeconds;
    // The clock is an argument so that a row can open the push at a moment other than nowSeconds.
    auto row = [](const char *name, const PushChange &change, double now, const char *outcome) {
        QTest::newRow(name) << change << now << outcome;
    };

    row(
        "as sent", [](PushCase &) {}, now, Outcome::opens);
    // The envelope.
    row("version 1", envelope([](EncryptedPushEnvelope &e) { e.version = 1; }), now, Outcome::refused);
    // Only version 2, which sealing writes, is accepted; a higher number is refused just like a
    // lower one.
    row("version 3", envelope([](EncryptedPushEnvelope &e) { e.version = 3; }), now, Outcome::refused);
    row("key id in upper case", envelope([](EncryptedPushEnvelope &e) { e.keyID = e.keyID.toUpper(); }), now,
        Outcome::refused);
    // A well-formed id, made as the identity makes its own but from another public key. It is
    // refused by comparison, before decryption could report a cryptographic error.
    row("key id of another identity", envelope([](EncryptedPushEnvelope &e) {
        e.keyID = Sha256::hexDigest(X25519PrivateKey::generate().publicKey());
    }),
        now, Outcome::refused);
    // The length must be exactly 64, so one character less and one more are both tried.
    row("event id of 63 characters", envelope([](EncryptedPushEnvelope &e) { e.eventID.chop(1); }), now,
        Outcome::refused);
    row("event id of 65 characters", envelope([](EncryptedPushEnvelope &e) { e.eventID.append(u'0'); }), now,
        Outcome::refused);
    // Capital A is a hexadecimal digit too, but only small letters are allowed.
    row("event id with A", envelope([](EncryptedPushEnvelope &e) { e.eventID[0] = u'A'; }), now, Outcome::refused);
    // U+FF11 is a digit to Unicode and to QChar::isDigit, so the check has to be limited to ASCII
    // characters.
    row("event id with full-width one", envelope([](EncryptedPushEnvelope &e) { e.eventID[0] = QChar(0xFF11); }), now,
        Outcome::refused);
    // The permitted size runs from 48 to 2400 bytes, both included. Inside the range random bytes
    // reach decryption and give a cryptographic error; at 47 and 2401 they are refused before it.
    row("ciphertext of 47 bytes", randomCiphertext(47), now, Outcome::refused);
    row("ciphertext of 48 bytes passes the size check", randomCiphertext(48), now, Outcome::cryptoError);
    row("ciphertext of 2400 bytes passes the size check", randomCiphertext(2400), now, Outcome::cryptoError);
    row("ciphertext of 2401 bytes", randomCiphertext(2401), now, Outcome::refused);
    // Sealing adds 48 bytes, the 32-byte X25519 key and the 16-byte AES-GCM tag, so 2352 bytes of
    // plaintext make a ciphertext of exactly 2400. One byte more goes over the limit.
    row(
        "sealed record of 2352 bytes opens", [](PushCase &push) { push.plaintextSize = 2352; }, now, Outcome::opens);
    row(
        "sealed record of 2353 bytes", [](PushCase &push) { push.plaintextSize = 2353; }, now, Outcome::refused);
    // The size is unchanged, so the envelope passes the earlier checks and the authentication of
    // the ciphertext has to notice the bit.
    row("flipped ciphertext bit",
        envelope([](EncryptedPushEnvelope &e) { e.ciphertext[40] = char(e.ciphertext[40] ^ 1); }), now,
        Outcome::cryptoError);
    // Changes the last character from 8 to 9. The id is still well formed, but the ciphertext was
    // sealed for the old one, so decryption fails.
    row("sealed for another event id", envelope([](EncryptedPushEnvelope &e) { e.eventID[63] = u'9'; }), now,
        Outcome::cryptoError);
    // The signature and the records inside.
    row(
        "signature over the payload alone", [](PushCase &push) { push.signing = Signing::overPayloadOnly; }, now,
        Outcome::refused);
    // Here decryption succeeds and the signature does not match. That is reported as a refusal,
    // like a broken rule, and not as a cryptographic error.
    row(
        "signature by another key", [](PushCase &push) { push.signing = Signing::byOtherKey; }, now, Outcome::refused);
    // The ciphertext is genuine and decrypts, so the failure comes from reading the plaintext, and
    // the JSON error reaches the caller as such.
    row(
        "signed record not JSON", [](PushCase &push) { push.plaintext = QByteArray("not json"); }, now,
        Outcome::jsonError);
    // "e30=" is the base64 form of {}, so the payload member is readable and the missing signature
    // is the fault.
    row(
        "signed record without signature", [](PushCase &push) { push.plaintext = QByteArray(R"({"payload":"e30="})"); },
        now, Outcome::jsonError);
    row(
        "payload without expiry",
        [](PushCase &push) {
            // Renames the key in the text before build signs it. The signature therefore holds,
            // and the error arises when the payload is read.
            push.payloadText = push.payload.toJson().toJson().replace("\"expires_at\"", "\"expiry\"");
        },
        now, Outcome::jsonError);
    // The destination.
    row("invalid destination", destination([](PushDestination &d) { d.kind = QStringLiteral("Reply_ready"); }), now,
        Outcome::refused);
    // A correctly signed push is still refused if its destination names a server other than the
    // identity's; the next row does the same for the device.
    row("another server", destination([](PushDestination &d) { d.serverID = QUuid::createUuid(); }), now,
        Outcome::refused);
    row("another device", destination([](PushDestination &d) { d.deviceID = QUuid::createUuid(); }), now,
        Outcome::refused);
    // Sixty-four zeros are a valid event id, so the refusal comes from the difference to the
    // envelope's id.
    row("destination names another event", destination([](PushDestination &d) { d.eventID = QString(64, u'0'); }), now,
        Outcome::refused);
    // The first character is 9, so this puts U+FF19, the full-width nine, in its place. It has the
    // same digit value, but the comparison must not treat the two as equal.
    row("destination event id with full-width digit",
        destination([](PushDestination &d) { d.eventID[0] = QChar(0xFF10 + d.eventID[0].digitValue()); }), now,
        Outcome::refused);
    // The time window.
    row("issued 300 s ahead", times(now + 300, now + 900), now, Outcome::opens);
    // The clock of the sender may run ahead by 300 seconds at most, that value included. The
    // lifetime here is 599.5 seconds, so it cannot be the reason for the refusal.
    row("issued 300.5 s ahead", times(now + 300.5, now + 900), now, Outcome::refused);
    // The expiry must lie after the current time; being equal to it already counts as expired.
    row("expires now", times(now - 60, now), now, Outcome::refused);
    row("expired", times(now - 60, now - 1), now, Outcome::refused);
    // Exactly 3600 seconds between issue and expiry is the longest life allowed. Half a second
    // more is refused, so the times must not be rounded first.
    row("lives exactly an hour", times(now - 100, now - 100 + 3600), now, Outcome::opens);
    row("lives an hour and half a second", times(now - 100, now - 100 + 3600.5), now, Outcome::refused);
    // Issue 100 seconds ahead is within the allowance and the expiry is still to come, so only the
    // order of the two times can cause the refusal here and in the next row.
    row("expires when issued", times(now + 100, now + 100), now, Outcome::refused);
    row("expires before issued", times(now + 100, now + 50), now, Outcome::refused);
    // Opened 0.25 seconds before expiry. If the fractions were cut off, the expiry would fall back
    // to now and the push would count as expired.
    row("fractional times", times(now - 0.25, now + 0.75), now + 0.5, Outcome::opens);
    // The preview.
    row(
        "no preview", [](PushCase &push) { push.payload.notification.reset(); }, now, Outcome::opens);
    row(
        "null preview",
        [](PushCase &push) {
            // The preview is cleared in the payload as well, because the test compares the opened
            // preview with it; the explicit null then goes in through the replaced text.
            push.payload.notification.reset();
            JSONObject object = push.payload.toJson().object();
            object.insert(QStringLiteral("notification"), JSONValue());
            push.payloadText = JSONValue(object).toJson();
        },
        now, Outcome::opens);
    // A title of nothing but spaces counts as empty, although its length is not zero.
    row(
        "preview title of spaces", [](PushCase &push) { push.payload.notification->title = QStringLiteral("   "); },
        now, Outcome::refused);
    // The letter t takes one byte in UTF-8, so the count of characters is also the size in bytes.
    // The body in the next row is built the same way.
    row(
        "preview title of 97 bytes", [](PushCase &push) { push.payload.notification->title = QString(97, u't'); }, now,
        Outcome::refused);
    row(
        "preview body of 513 bytes", [](PushCase &push) { push.payload.notification->body = QString(513, u'b'); }, now,
        Outcome::refused);
    row(
        "preview body with tab", [](PushCase &push) { push.payload.notification->body = QStringLiteral("a\tb"); }, now,
        Outcome::refused);
}

void PushDecryptionTest::openingChecksEveryRule()
{
    QFETCH(PushChange, change);
    QFETCH(double, now);
    QFETCH(QString, outcome);
    // Sets just the payload; the other members keep their defaults, which describe a good push.
    PushCase push{standardPayload()};
    change(push);
    const EncryptedPushEnvelope envelope = build(push);

    // The first argument is the error that counts as a refusal, so a PushEncryptionError of
    // another kind is not mistaken for it.
    const OpeningOutcome opening
        = openingOutcome(PushEncryptionError(PushEncryptionError::Kind::invalidNotification), [&] {
              const DecryptedPushNotification opened = m_identity->openNotification(envelope, at(now));
              // Compares with the changed payload and not with the standard one, since a row may
              // open successfully with altered content.
              QCOMPARE(opened.destination, push.payload.destination);
              QCOMPARE(opened.preview, push.payload.notification);
          });
    QCOMPARE(opening.name, outcome);
    // No failure tells anything about the keys.
    QVERIFY(!revealsAny(opening.message,
        {m_identity->privateKey().view().toByteArray(),
            m_sender.signingKey().rawRepresentation().view().toByteArray()}));
}

void PushDecryptionTest::cheapChecksComeBeforeAnyKeyIsUsed()
{
    // An identity whose stored private key is broken throws as soon as a key is used.
    JSONObject record = m_identity->toJson().object();
    // The text is valid base64 for 31 bytes, one short of a key, so the stored record still reads
    // and the fault appears later.
    record.insert(QStringLiteral("privateKey"), QString::fromLatin1(base64Text(QByteArray(31, 'k'))));
    const auto broken = PushDecryptionIdentity::fromJson(record);
    // Sealed for the working identity, whose key id the envelope carries, because the broken one
    // cannot supply a public key.
    EncryptedPushEnvelope envelope = m_sender.envelope(*m_identity, eventID, standardPayload().toJson().toJson());

    // The two results together prove the order: with a bad version the refusal comes first, and
    // with the right version the same identity fails on its key.
    envelope.version = 3;
    QVERIFY_THROWS_EXCEPTION(PushEncryptionError, broken.openNotification(envelope, at(nowSeconds)));
    envelope.version = 2;
    QVERIFY_THROWS_EXCEPTION(CryptoError, broken.openNotification(envelope, at(nowSeconds)));
    // The key id is computed from the public key and that from the private key, so both calls meet
    // the short key.
    QVERIFY_THROWS_EXCEPTION(CryptoError, broken.keyID());
    QVERIFY_THROWS_EXCEPTION(CryptoError, broken.publicKey());
}

void PushDecryptionTest::identityKeysAndKeyID()
{
    // Both are made from the same arguments, so a difference between them can come only from the
    // private key each one generates.
    const PushDecryptionIdentity first(std::nullopt, m_sender.signingPublicKey(), serverID, deviceID);
    const PushDecryptionIdentity second(std::nullopt, m_sender.signingPublicKey(), serverID, deviceID);
    QVERIFY(!(first.privateKey() == second.privateKey()));
    QCOMPARE(first.privateKey().size(), 32);
    QCOMPARE(first.publicKey().size(), 32);
    // Small letters matter, because opening compares the key id as text and refuses it in
    // capitals.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(first.keyID()).hasMatch());
    QCOMPARE(first.keyID(), first.keyID());
    // The key id is the SHA-256 of the 32 raw bytes of the public key in hexadecimal, so anyone
    // holding that key can compute it.
    QCOMPARE(first.keyID(), QString::fromLatin1(Sha256::digest(first.publicKey()).toHex()));
    QVERIFY(first.keyID() != second.keyID());

    // The same private key makes the same identity; its stored record reads back unchanged.
    const PushDecryptionIdentity again(
        first.privateKey().view().toByteArray(), m_sender.signingPublicKey(), serverID, deviceID);
    QCOMPARE(again.keyID(), first.keyID());
    const JSONValue json = first.toJson();
    // Stored in capitals and without braces, unlike QUuid::toString, which by default gives small
    // letters in braces.
    QCOMPARE(json[u"serverID"].string(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    const auto read = PushDecryptionIdentity::fromJson(json);
    QVERIFY(read.privateKey() == first.privateKey());
    QCOMPARE(read.signingKey(), first.signingKey());
    QCOMPARE(read.serverID(), serverID);
    QCOMPARE(read.deviceID(), deviceID);
    // The same text that the capabilities document announces as push_encryption, so the two have
    // to change together.
    QCOMPARE(PushDecryptionIdentity::algorithm, QLatin1String("hpke-x25519-sha256-aes128gcm-ed25519-v2"));
}

void PushDecryptionTest::malformedKeysFailAtConstructionOrWhenUsed()
{
    const QByteArray signingKey = m_sender.signingPublicKey();
    // The constructor checks both keys for their length of 32 bytes, so a short one fails here and
    // not at first use.
    QVERIFY_THROWS_EXCEPTION(CryptoError, PushDecryptionIdentity(QByteArray(31, 'k'), signingKey, serverID, deviceID));
    QVERIFY_THROWS_EXCEPTION(
        CryptoError, PushDecryptionIdentity(std::nullopt, signingKey.first(31), serverID, deviceID));

    // Read from a stored record, a short signing key is only noticed when a signature is checked.
    JSONObject record = m_identity->toJson().object();
    // Reading a stored record does not check the length as the constructor does, so a short key
    // gets through fromJson.
    record.insert(QStringLiteral("signingKey"), QString::fromLatin1(base64Text(signingKey.first(31))));
    const auto stored = PushDecryptionIdentity::fromJson(record);
    const EncryptedPushEnvelope envelope = m_sender.envelope(stored, eventID, standardPayload().toJson().toJson());
    // The private key is intact, so decryption works and the error arises at the signature check.
    QVERIFY_THROWS_EXCEPTION(CryptoError, stored.openNotification(envelope, at(nowSeconds)));

    // The record still has the short signing key, but reading accepted that above, so the new
    // error is due to the server id.
    record.insert(QStringLiteral("serverID"), QStringLiteral("not a uuid"));
    QVERIFY_THROWS_EXCEPTION(JsonError, PushDecryptionIdentity::fromJson(record));
    record.remove(u"serverID");
    QVERIFY_THROWS_EXCEPTION(JsonError, PushDecryptionIdentity::fromJson(record));
}

void PushDecryptionTest::contextLayout()
{
    const QString keyID(64, u'k');
    const QByteArray context = PushDecryptionIdentity::context(keyID, eventID);
    // The label's 28 bytes, a zero byte, 64 for the key id, another zero byte and 64 for the event
    // id: 28 + 1 + 64 + 1 + 64 = 158.
    QCOMPARE(context.size(), 158);
    // The zero bytes are added as single characters, since one inside a C string literal would end
    // the text there. They keep the fields apart when the lengths vary.
    const QByteArray expected
        = QByteArray(PushProtocolSettings::pushContextLabel) + '\0' + QByteArray(64, 'k') + '\0' + eventID.toLatin1();
    QCOMPARE(context, expected);
    QCOMPARE(qstrlen(PushProtocolSettings::pushContextLabel), 28u);
    // The context neither checks nor pads its parts; the rules for their form are applied when an
    // envelope is opened.
    QCOMPARE(PushDecryptionIdentity::context(u"a", u"b"),
        QByteArray(PushProtocolSettings::pushContextLabel) + '\0' + "a" + '\0' + "b");
}

void PushDecryptionTest::envelopeRecord()
{
    // Neither "key" nor "event" would pass when opening, but the record itself only stores them.
    const EncryptedPushEnvelope envelope{2, QStringLiteral("key"), QStringLiteral("event"), QByteArray("\x01\x02\x03")};
    // The keys are written in alphabetical order, whatever the order of the members. AQID is
    // base64 for the bytes 1, 2 and 3.
    QCOMPARE(envelope.toJson().toJson(),
        QByteArray(R"({"ciphertext":"AQID","event_id":"event","key_id":"key","version":2})"));
    QCOMPARE(EncryptedPushEnvelope::fromJson(JSONValue::parse(
                 R"({"version":2,"key_id":"key","event_id":"event","ciphertext":"AQID","extra":[1]})")),
        envelope);
    // In turn: a missing ciphertext, a version that is not an integer, base64 without its padding,
    // and a number in place of a text.
    for (const char *json : {R"({"version":2,"key_id":"key","event_id":"event"})",
             R"({"version":2.5,"key_id":"key","event_id":"event","ciphertext":"AQID"})",
             R"({"version":2,"key_id":"key","event_id":"event","ciphertext":"AQI"})",
             R"({"version":2,"key_id":7,"event_id":"event","ciphertext":"AQID"})"})
        QVERIFY_THROWS_EXCEPTION(JsonError, EncryptedPushEnvelope::fromJson(JSONValue::parse(json)));
}

void PushDecryptionTest::sealedRecordsReadInOnePassAsTheTreeDoes_data()
{
    // The rows give input but no expected result: the reader that works on the parsed tree
    // provides it, for good and bad input alike.
    QTest::addColumn<QByteArray>("signedPayload");
    QTest::addColumn<QByteArray>("payload");
    const QByteArray ids = R"("server_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
                           R"("device_id":"11111111-2222-3333-4444-555555555555",)";
    // The extra members have to begin with a comma. They come last, so passing one that is already
    // there repeats the key and does not replace the first.
    const auto destination = [&](const QByteArray &members) {
        return R"({"protocol":1,)" + ids + R"("profile_id":"bot","session_id":"s","event_id":"e","kind":"test")"
            + members + '}';
    };
    const auto payload = [](const QByteArray &destinationText, const QByteArray &members) {
        return R"({"destination":)" + destinationText + R"(,"issued_at":1765000000,"expires_at":1765000600.25)"
            + members + '}';
    };
    // Hides the constant of the same name inside this function, and takes the id as raw JSON text
    // so that rows can use escapes in it.
    const auto serverID = [](const QByteArray &id) {
        return R"({"protocol":1,"server_id":")" + id + R"(","device_id":"11111111-2222-3333-4444-555555555555",)"
            + R"("profile_id":"b","session_id":"s","event_id":"e","kind":"test"})";
    };
    const QByteArray preview = R"(,"notification":{"title":"Title","body":"Body"})";
    const QByteArray signedPayload = R"({"payload":"e30=","signature":"AQID"})";
    // The two texts are read separately, so a fault in one does not keep the other from being
    // compared.
    const auto row = [](const char *name, const QByteArray &signedText, const QByteArray &payloadText) {
        QTest::newRow(name) << signedText << payloadText;
    };

    row("ordinary", signedPayload, payload(destination({}), preview));
    // The payload inside "extra" lies one level down and must not be taken for the record's own
    // member.
    row("other members and another order", R"({"extra":{"payload":1},"signature":"AQID","payload":"e30=","more":[]})",
        R"({"notification":{"body":"Body","x":1,"title":"Title"},"expires_at":5,"extra":"x","issued_at":-2.5,)"
        R"("destination":)"
            + destination(R"(,"extra":null)") + '}');
    // The first destination is an empty record without its required members. A reader that failed
    // on it at once would miss the complete one that follows under the same key.
    row("repeated keys: the last counts", R"({"payload":"AQID","signature":"AQID","payload":"e30="})",
        R"({"issued_at":1,"destination":{},"notification":{"title":"A","body":"B","title":"C"},)"
        R"("issued_at":2,"expires_at":3,"destination":)"
            + destination(R"(,"kind":"reply_ready")") + '}');
    row("no preview", signedPayload, payload(destination({}), {}));
    row("null preview", signedPayload, payload(destination({}), R"(,"notification":null)"));
    row("preview not a record", R"({"payload":"e30=","signature":7})",
        payload(destination({}), R"(,"notification":"x")"));
    row("preview without body", R"({"payload":"e30"})", payload(destination({}), R"(,"notification":{"title":"T"})"));
    row("preview body null", R"({"payload":"e30=","signature":"AQI="})",
        payload(destination({}), R"(,"notification":{"title":"T","body":null})"));
    // The escapes spell e30=, so a reader that decodes base64 straight from the raw text would go
    // wrong. The others add a byte-order mark, a surrogate pair, an escaped quote and a zero
    // character.
    row("escaped texts and byte-order marks", R"({"payload":"\u0065\u0033\u0030\u003d","signature":"AQID"})",
        payload(destination(R"(,"profile_id":"\ufeffbot","session_id":"\u00e9\n\ud83d\ude00\"")"),
            R"(,"notification":{"title":"\ufeffT","body":"a\u0000b"})"));
    row("lower-case ids", R"({"payload":"e30=","signature":"AQ=="})",
        payload(serverID("6f9619ff-8b86-d011-b42d-00c04fc964ff"), {}));
    // The id has 36 characters but takes 37 bytes in UTF-8, because the last letter needs two.
    row("id with a non-ASCII letter", R"({"payload":"e30=","signature":"AQ="})",
        payload(serverID(R"(6F9619FF-8B86-D011-B42D-00C04FC964F\u00e9)"), {}));
    // The reverse of the row before: 35 characters in 36 bytes, the length of a proper id, so
    // counting bytes alone would let it through.
    row("id of 36 bytes with a two-byte letter", R"({"payload":"e30=","signature":"A=QD"})",
        payload(serverID(R"(6F9619FF-8B86-D011-B42D-00C04FC964\u00e9)"), {}));
    // 1.0e0 is another spelling of the integer 1, so the readers must agree on the value and not
    // on the notation.
    row("protocol written 1.0e0", R"({"payload":"e30=","signature":"AQID===="})",
        payload(destination(R"(,"protocol":1.0e0)"), {}));
    row("fractional protocol", R"({"payload":"e3 0=","signature":"AQID"})",
        payload(destination(R"(,"protocol":1.5)"), {}));
    row("protocol as text", R"({"payload":"","signature":""})", payload(destination(R"(,"protocol":"1")"), {}));
    // This is 2 to the power of 63, one more than a signed 64-bit integer can hold.
    row("protocol beyond 64 bits", R"({"payload":null,"signature":"AQID"})",
        payload(destination(R"(,"protocol":9223372036854775808)"), {}));
    // The first time is the largest unsigned 64-bit number and the second is far beyond it, so
    // both readers have to treat such values alike.
    row("times beyond 64-bit integers", R"({"signature":"AQID"})",
        R"({"destination":)" + destination({})
            + R"(,"issued_at":18446744073709551615,"expires_at":123456789012345678901234567890})");
    // The comma in the search text confines the change to issued_at; the expiry has other digits
    // at that place.
    row("time as text", "[]", payload(destination({}), {}).replace("1765000000,", "\"1765000000\","));
    row("missing expiry", "null", payload(destination({}), {}).replace("expires_at", "expiry"));
    row("destination not a record", "not json", R"({"destination":[],"issued_at":1,"expires_at":2})");
    row("not JSON", "", R"({"destination":)");
    row("empty", "{}", "");
}

void PushDecryptionTest::sealedRecordsReadInOnePassAsTheTreeDoes()
{
    QFETCH(QByteArray, signedPayload);
    QFETCH(QByteArray, payload);
    using Envelope = EncryptedPushEnvelope;
    const auto signedText = [](const Envelope::SignedPayload &record) { return record.toJson().toJson(); };
    // Compares the direct reading of the text with the one through JSONValue::parse. Either side
    // may end in an error, and then the messages must match too.
    QCOMPARE(readingOutcome([&] { return signedText(Envelope::SignedPayload::fromJsonText(signedPayload)); }),
        readingOutcome([&] { return signedText(Envelope::SignedPayload::fromJson(JSONValue::parse(signedPayload))); }));
    // The texts that JSON could write alike are compared as they are.
    const auto payloadText = [](const Envelope::Payload &record) {
        return record.toJson().toJson() + '\n' + record.destination.profileID.toUtf8() + '\n'
            + (record.notification ? record.notification->title.toUtf8() : QByteArray());
    };
    QCOMPARE(readingOutcome([&] { return payloadText(Envelope::Payload::fromJsonText(payload)); }),
        readingOutcome([&] { return payloadText(Envelope::Payload::fromJson(JSONValue::parse(payload))); }));
}

void PushDecryptionTest::errorTexts()
{
    QCOMPARE(PushEncryptionError::keychain(-25300).message(),
        QStringLiteral("The notification encryption key is unavailable (-25300)."));
    // The status is kept as a number besides appearing in the message, so callers need not take it
    // from the text.
    QCOMPARE(PushEncryptionError::keychain(-25300).status(), -25300);
    QCOMPARE(PushEncryptionError(PushEncryptionError::Kind::invalidNotification).errorDescription(),
        QStringLiteral("This notification could not be verified or decrypted."));
    QCOMPARE(PushEncryptionError(PushEncryptionError::Kind::identityChanged).message(),
        QStringLiteral("The Voderi notification identity changed. Turn notifications off and on to pair its new key."));
    // Two errors of the same kind are equal only if their status is equal too.
    QVERIFY(PushEncryptionError::keychain(1) == PushEncryptionError::keychain(1));
    QVERIFY(!(PushEncryptionError::keychain(1) == PushEncryptionError::keychain(2)));
}

// Runs without a graphical interface. The moc output is included below because the test class is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(PushDecryptionTest)
#include "tst_pushdecryption.moc"
