/*
 * Checks a device's relay identity: its signing and agreement keys, the signed request headers,
 * and the opening of sealed enrollment challenges. The helpers play the relay, sealing a proof for
 * the identity's agreement key so that open has to derive the same key from its private half.
 * Table rows spoil either the plaintext before sealing or the finished challenge, which decides
 * how far opening gets before it fails. The remaining tests cover the stored form of the identity,
 * the JSON of the related records, and the error texts.
 */
#include "OpeningOutcome.h"

#include "companion/ManagedRelayCapability.h"
#include "companion/ManagedRelayError.h"
#include "companion/ManagedRelayGrant.h"
#include "companion/PushProtocolSettings.h"
#include "companion/RelayDeviceIdentity.h"

#include "crypto/AesGcm.h"
#include "crypto/Ed25519PublicKey.h"
#include "crypto/Hkdf.h"
#include "crypto/SecureRandom.h"
#include "crypto/X25519PrivateKey.h"
#include "errors/CryptoError.h"
#include "errors/JsonError.h"
#include "text/StrictBase64.h"

#include <QSet>
#include <QTest>

#include <functional>

namespace {

// RFC 8032 test 1 and RFC 7748 (Alice) keys, so that the expected values can be written down.
const QByteArray signingSecret
    = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
const QByteArray agreementSecret
    = QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
// What ownerID must give for the two secrets above. It is 64 characters of lower-case hex, a
// length the info text in relayChallenge depends on.
const QString knownOwnerID = QStringLiteral("21fe31dfa154a261626bf854046fd2271b7bed4b6abe45aa58877ef47f9721b9");
// A proof of the accepted form, 64 lower-case hex digits. Rows cut, lengthen or recase it to leave
// that form.
const QString proofText = QStringLiteral("5d41402abc4b2a76b9719d911017c5925d41402abc4b2a76b9719d911017c592");
constexpr qint64 nowSeconds = 1765000000;

// Takes fractional seconds and keeps them to the millisecond: -1.5 becomes -1500 ms, half a second
// of which the header test expects to be dropped.
QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
}

// One challenge as the relay builds it, with the knobs the table turns.
struct ChallengeCase
{
    // The bytes that get sealed. Changes made here happen before encryption, so they decrypt
    // properly and are judged by their content.
    QByteArray plaintext;
    // Pads the plaintext with trailing white space to this many bytes.
    qsizetype plaintextSize = 0;
    // Concerns the additional data of the encryption alone; the info goes into the key derivation
    // either way.
    bool infoAsAdditionalData = true;
    // Applied to the finished challenge, after sealing, so the ciphertext no longer agrees with
    // whatever field is altered. Does nothing by default.
    std::function<void(RelayEnrollmentChallenge &)> changeChallenge = [](RelayEnrollmentChallenge &) {};
};

using ChallengeChange = std::function<void(ChallengeCase &)>;

// The expiry is a double so that a row can write a fractional one, which the reader has to refuse.
QByteArray proofJson(const QString &proof, double expiresAt)
{
    return JSONValue(JSONObject{{QStringLiteral("proof"), proof}, {QStringLiteral("expires_at"), expiresAt}}).toJson();
}

// Seals the case's plaintext the way the relay does. A new ephemeral key and the identity's public
// agreement key give a shared secret, from which HKDF derives a 32-byte key using the salt and the
// info text. The identity reaches the same key from its private agreement key and the public
// ephemeral key sent along. Key, id, salt and nonce are new on each call, so no two challenges are
// alike.
RelayEnrollmentChallenge relayChallenge(const RelayDeviceIdentity &identity, const ChallengeCase &challengeCase)
{
    RelayEnrollmentChallenge challenge;
    challenge.version = 1;
    challenge.challengeID = QUuid::createUuid();
    challenge.ownerID = identity.ownerID();
    const auto ephemeral = X25519PrivateKey::generate();
    challenge.ephemeralKey = ephemeral.publicKey();
    challenge.salt = SecureRandom::bytes(32);
    challenge.nonce = SecureRandom::bytes(12);
    // Written out here rather than taken from the code under test.
    const QByteArray info = QByteArray(PushProtocolSettings::relayEnrollmentLabel) + '\0'
        + challenge.challengeID.toString(QUuid::WithoutBraces).toLower().toLatin1() + '\0'
        + challenge.ownerID.toLatin1();
    // The label takes 30 bytes, the UUID without braces 36, the owner id 64 and the two NUL
    // separators one each: 30 + 1 + 36 + 1 + 64 = 132.
    Q_ASSERT(info.size() == 132);
    const SecretBytes key
        = Hkdf::deriveKey(ephemeral.sharedSecret(identity.agreementPublicKey()).view(), challenge.salt, info, 32);
    QByteArray plaintext = challengeCase.plaintext;
    // JSON allows white space at the end, so padding changes the size without changing the proof.
    // A size of 0, or one below the present length, adds nothing.
    if (challengeCase.plaintextSize > plaintext.size())
        plaintext.append(QByteArray(challengeCase.plaintextSize - plaintext.size(), ' '));
    challenge.ciphertext = AesGcm::seal(key.view(), challenge.nonce, plaintext,
        challengeCase.infoAsAdditionalData ? QByteArrayView(info) : QByteArrayView());
    // Has to come last: a change made before sealing would go into the key or the additional data
    // and leave a consistent challenge.
    challengeCase.changeChallenge(challenge);
    return challenge;
}

} // namespace

// Needed for the table column of challenge changes. It stands after the unnamed namespace because
// the macro works at global scope only.
Q_DECLARE_METATYPE(ChallengeChange)

class RelayDeviceIdentityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void capabilitySupport_data();
    void capabilitySupport();
    void identityKeys();
    void headersSignTheCanonicalText_data();
    void headersSignTheCanonicalText();
    void storedIdentitySignsTheSame();
    void challengeOpening_data();
    void challengeOpening();
    void records();
    void errors();
};

void RelayDeviceIdentityTest::capabilitySupport_data()
{
    const QString service = QString::fromLatin1(PushProtocolSettings::relayServiceURL);
    QTest::addColumn<qint64>("protocol");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("supported");
    QTest::newRow("built-in relay, protocol 2") << qint64(2) << service << true;
    QTest::newRow("protocol 1") << qint64(1) << service << false;
    QTest::newRow("protocol 3") << qint64(3) << service << false;
    // The URL is compared as exact text. A trailing slash or capitals are enough to be
    // unsupported, even where a URL parser would see the same host.
    QTest::newRow("trailing slash") << qint64(2) << service + u'/' << false;
    QTest::newRow("other case") << qint64(2) << service.toUpper() << false;
    QTest::newRow("other relay") << qint64(2) << QStringLiteral("https://relay.example.com") << false;
}

void RelayDeviceIdentityTest::capabilitySupport()
{
    QFETCH(qint64, protocol);
    QFETCH(QString, url);
    QFETCH(bool, supported);
    QCOMPARE((ManagedRelayCapability{protocol, url}.isSupported()), supported);

    const QUrl &service = ManagedRelayCapability::serviceURL();
    QVERIFY(service.isValid());
    QCOMPARE(service.scheme(), QStringLiteral("https"));
    QVERIFY(!service.host().isEmpty());
    QVERIFY(service.path().isEmpty());
    // Turning the URL back into text must give the constant again, so parsing it has neither added
    // nor normalised anything.
    QCOMPARE(service.toString(), QString::fromLatin1(PushProtocolSettings::relayServiceURL));
}

void RelayDeviceIdentityTest::identityKeys()
{
    const RelayDeviceIdentity known(signingSecret, agreementSecret);
    QCOMPARE(known.signingPublicKey(),
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
    QCOMPARE(known.agreementPublicKey(),
        QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    // The owner id follows from the keys alone, so the same secrets give the same id each time.
    QCOMPARE(known.ownerID(), knownOwnerID);
    QCOMPARE(known.signingPrivateKey().view(), signingSecret);

    // Without arguments the constructor makes new keys, so two identities share neither secret nor
    // owner id.
    const RelayDeviceIdentity first;
    const RelayDeviceIdentity second;
    QVERIFY(!(first.signingPrivateKey() == second.signingPrivateKey()));
    QVERIFY(!(first.agreementPrivateKey() == second.agreementPrivateKey()));
    QVERIFY(first.ownerID() != second.ownerID());

    // Both secrets must have exactly 32 bytes. The first call passes 31 for signing, the second 33
    // for agreement, so each length is checked on its own.
    QVERIFY_THROWS_EXCEPTION(CryptoError, RelayDeviceIdentity(signingSecret.first(31), agreementSecret));
    QVERIFY_THROWS_EXCEPTION(CryptoError, RelayDeviceIdentity(signingSecret, agreementSecret + 'x'));
}

void RelayDeviceIdentityTest::headersSignTheCanonicalText_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<double>("now");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("bodyHash");
    // A request without a body still signs a hash, that of zero bytes, instead of leaving the last
    // line empty.
    const QString emptyHash = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("lower-case method, fractional time")
        << "post" << QByteArray(R"({"device_token":"abc"})") << 1765000123.987 << "1765000123"
        << "ad73d61c4c0f39b61eab713bb57b5ef67c525954e236a386dc6bef002930a6c4";
    QTest::newRow("no body") << "GET" << QByteArray() << 1765000123.0 << "1765000123" << emptyHash;
    // The fraction is cut off, not rounded down: -1.5 gives -1, where rounding down would give -2.
    QTest::newRow("before 1970 truncates toward zero") << "Delete" << QByteArray() << -1.5 << "-1" << emptyHash;
}

void RelayDeviceIdentityTest::headersSignTheCanonicalText()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(double, now);
    QFETCH(QString, time);
    QFETCH(QString, bodyHash);
    const RelayDeviceIdentity identity(signingSecret, agreementSecret);
    const QUuid requestID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    // The capital R and the query are there to show that the path is signed as given, while the
    // method is turned to upper case.
    const QString path = QStringLiteral("/v1/devices/Register?platform=linux");

    const QMap<QString, QString> headers = identity.headers(method, path, body, at(now), requestID);
    // QMap returns its keys sorted, so the order here is fixed, and comparing the whole list also
    // rules out further headers.
    QCOMPARE(headers.keys(),
        (QStringList{QStringLiteral("X-Vellastrom-Key"), QStringLiteral("X-Vellastrom-Request"),
            QStringLiteral("X-Vellastrom-Signature"), QStringLiteral("X-Vellastrom-Time")}));
    QCOMPARE(
        headers[QStringLiteral("X-Vellastrom-Key")], QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
    QCOMPARE(headers[QStringLiteral("X-Vellastrom-Time")], time);
    QCOMPARE(headers[QStringLiteral("X-Vellastrom-Request")], QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));

    // Six parts joined by line feeds: prefix, method, path, time, request id and body hash. It is
    // assembled by hand so that a change of order, case or separator in headers makes the
    // signature fail.
    const QByteArray canonical = QByteArray(PushProtocolSettings::relayRequestPrefix) + '\n'
        + method.toUpper().toLatin1() + '\n' + "/v1/devices/Register?platform=linux" + '\n' + time.toLatin1() + '\n'
        + "6f9619ff-8b86-d011-b42d-00c04fc964ff" + '\n' + bodyHash.toLatin1();
    const auto signature = decodeStrictBase64(headers[QStringLiteral("X-Vellastrom-Signature")].toLatin1());
    // Strict decoding gives no value for malformed text, so this check must come before the
    // signature is dereferenced.
    QVERIFY(signature);
    QCOMPARE(signature->size(), 64);
    const auto verifier = Ed25519PublicKey::fromRawRepresentation(identity.signingPublicKey());
    QVERIFY(verifier.isValidSignature(*signature, canonical));
    // The signed text ends with the body hash; one more line feed at the end makes it a different
    // text.
    QVERIFY(!verifier.isValidSignature(*signature, canonical + '\n'));
}

void RelayDeviceIdentityTest::storedIdentitySignsTheSame()
{
    const RelayDeviceIdentity identity;
    const JSONValue json = identity.toJson();
    // Just the two private keys are stored. Public keys and owner id are worked out from them
    // again after reading.
    QCOMPARE(json.object().size(), 2);
    const auto read = RelayDeviceIdentity::fromJson(json);
    QCOMPARE(read.ownerID(), identity.ownerID());

    const QUuid requestID = QUuid::createUuid();
    // Both identities sign the same request at the same time. The loop compares the other three
    // headers; the signature is instead verified against the canonical text further down.
    const auto original = identity.headers(u"PUT", u"/v1/grants", "{}", at(nowSeconds), requestID);
    const auto again = read.headers(u"PUT", u"/v1/grants", "{}", at(nowSeconds), requestID);
    for (const char *name : {"X-Vellastrom-Key", "X-Vellastrom-Time", "X-Vellastrom-Request"})
        QCOMPARE(again[QLatin1String(name)], original[QLatin1String(name)]);
    const QByteArray canonical = QByteArray(PushProtocolSettings::relayRequestPrefix) + "\nPUT\n/v1/grants\n"
        + QByteArray::number(nowSeconds) + '\n' + requestID.toString(QUuid::WithoutBraces).toLatin1() + '\n'
        + "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a";
    const auto key = decodeStrictBase64(again[QStringLiteral("X-Vellastrom-Key")].toLatin1());
    const auto signature = decodeStrictBase64(again[QStringLiteral("X-Vellastrom-Signature")].toLatin1());
    QVERIFY(key && signature);
    // Uses the key from the header rather than the identity, so the headers must be enough to
    // verify the request.
    QVERIFY(Ed25519PublicKey::fromRawRepresentation(*key).isValidSignature(*signature, canonical));

    // A stored signing key of the wrong size is noticed when it is used.
    JSONObject broken = json.object();
    // Well-formed base64 of 31 bytes, so reading succeeds. The size is checked on reading no more
    // than this, unlike in the constructor that takes raw secrets.
    broken.insert(QStringLiteral("signingPrivateKey"), QString::fromLatin1(base64Text(QByteArray(31, 'k'))));
    const auto unusable = RelayDeviceIdentity::fromJson(broken);
    QVERIFY_THROWS_EXCEPTION(CryptoError, unusable.headers(u"GET", u"/", {}, at(nowSeconds), requestID));
    QVERIFY_THROWS_EXCEPTION(CryptoError, unusable.ownerID());
    RelayEnrollmentChallenge laterVersion = relayChallenge(identity, ChallengeCase{proofJson(proofText, nowSeconds)});
    // An intact identity refuses version 2. Getting CryptoError instead shows that the signing key
    // is needed before the version can lead to a refusal.
    laterVersion.version = 2;
    QVERIFY_THROWS_EXCEPTION(CryptoError, unusable.open(laterVersion, at(nowSeconds)));
    // A missing key, in contrast to one of the wrong size, is already an error while reading.
    broken.remove(u"agreementPrivateKey");
    QVERIFY_THROWS_EXCEPTION(JsonError, RelayDeviceIdentity::fromJson(broken));
}

void RelayDeviceIdentityTest::challengeOpening_data()
{
    QTest::addColumn<ChallengeChange>("change");
    QTest::addColumn<double>("now");
    QTest::addColumn<QString>("outcome");
    // Wraps a change to the finished challenge as a change to the case. The function is captured
    // by value, since the row is used long after this call has returned.
    const auto challenge = [](const std::function<void(RelayEnrollmentChallenge &)> &change) {
        return ChallengeChange([change](ChallengeCase &c) { c.changeChallenge = change; });
    };
    // Replaces the plaintext before sealing, so decryption succeeds and the proof or its expiry
    // decides the outcome.
    const auto proof = [](const QString &text, double expiresAt) {
        return ChallengeChange([=](ChallengeCase &c) { c.plaintext = proofJson(text, expiresAt); });
    };
    // Random bytes verify under no derived key, so a length that is let through ends in a
    // decryption error.
    const auto randomCiphertext = [challenge](qsizetype size) {
        return challenge([size](RelayEnrollmentChallenge &c) { c.ciphertext = SecureRandom::bytes(size); });
    };
    const double now = nowSeconds;
    auto row = [](const char *name, const ChallengeChange &change, double now, const char *outcome) {
        QTest::newRow(name) << change << now << outcome;
    };

    row(
        "as sent", [](ChallengeCase &) {}, now, Outcome::opens);
    row("version 2", challenge([](RelayEnrollmentChallenge &c) { c.version = 2; }), now, Outcome::refused);
    row("version 0", challenge([](RelayEnrollmentChallenge &c) { c.version = 0; }), now, Outcome::refused);
    row("another owner", challenge([](RelayEnrollmentChallenge &c) { c.ownerID = QString(64, u'0'); }), now,
        Outcome::refused);
    // The same hex digits in capitals are another owner: the id is compared exactly.
    row("owner in upper case", challenge([](RelayEnrollmentChallenge &c) { c.ownerID = c.ownerID.toUpper(); }), now,
        Outcome::refused);
    row("ephemeral key of 31 bytes", challenge([](RelayEnrollmentChallenge &c) { c.ephemeralKey.chop(1); }), now,
        Outcome::refused);
    row("salt of 31 bytes", challenge([](RelayEnrollmentChallenge &c) { c.salt.chop(1); }), now, Outcome::refused);
    row("salt of 33 bytes", challenge([](RelayEnrollmentChallenge &c) { c.salt.append('s'); }), now, Outcome::refused);
    row("nonce of 16 bytes", challenge([](RelayEnrollmentChallenge &c) { c.nonce.append(4, 'n'); }), now,
        Outcome::refused);
    // AES-GCM adds a 16-byte tag, so 15 bytes cannot even hold that and are refused without
    // decrypting.
    row("ciphertext of 15 bytes", randomCiphertext(15), now, Outcome::refused);
    row("ciphertext of 16 bytes passes the length check", randomCiphertext(16), now, Outcome::cryptoError);
    // 496 bytes of plaintext and 16 of tag make 512, the largest ciphertext accepted. The next
    // row, 497 + 16 = 513, is over the limit.
    row(
        "ciphertext of 512 bytes opens", [](ChallengeCase &c) { c.plaintextSize = 496; }, now, Outcome::opens);
    row(
        "ciphertext of 513 bytes", [](ChallengeCase &c) { c.plaintextSize = 497; }, now, Outcome::refused);
    // Flips one bit and keeps the length, so the size check passes and the failure comes from
    // authentication.
    row("tag does not verify",
        challenge([](RelayEnrollmentChallenge &c) { c.ciphertext.back() = char(c.ciphertext.back() ^ 1); }), now,
        Outcome::cryptoError);
    row(
        "sealed without the info", [](ChallengeCase &c) { c.infoAsAdditionalData = false; }, now, Outcome::cryptoError);
    // The id is part of the info, so a different one changes both the derived key and the
    // additional data.
    row("sealed for another challenge id",
        challenge([](RelayEnrollmentChallenge &c) { c.challengeID = QUuid::createUuid(); }), now, Outcome::cryptoError);
    // Still 32 bytes, so the length check lets it through; the key derived with it is another one.
    row("another salt", challenge([](RelayEnrollmentChallenge &c) { c.salt = SecureRandom::bytes(32); }), now,
        Outcome::cryptoError);
    // Decrypts well and fails at parsing, which gives an outcome different from both a refusal and
    // a failed decryption.
    row(
        "proof not JSON", [](ChallengeCase &c) { c.plaintext = "proof"; }, now, Outcome::jsonError);
    row("fractional expiry", proof(proofText, now + 10.5), now, Outcome::jsonError);
    row("proof of 63 characters", proof(proofText.left(63), now + 300), now, Outcome::refused);
    row("proof of 65 characters", proof(proofText + u'0', now + 300), now, Outcome::refused);
    row("proof with upper-case letter", proof(proofText.toUpper(), now + 300), now, Outcome::refused);
    // Two full-width characters replace the first two digits, which keeps the length at 64. They
    // count as hex digits, as they do in event ids.
    row("proof with full-width digits", proof(QString(QChar(0xFF10)) + QChar(0xFF41) + proofText.mid(2), now + 300),
        now, Outcome::opens);
    row("proof with full-width upper-case letter", proof(QString(QChar(0xFF21)) + proofText.mid(1), now + 300), now,
        Outcome::refused);
    // The expiry has to lie after now; being equal is already too late.
    row("expires now", proof(proofText, now), now, Outcome::refused);
    row("expires in a second", proof(proofText, now + 1), now, Outcome::opens);
    // 600 seconds ahead is the furthest expiry accepted, and one second more is refused.
    row("expires in 600 s", proof(proofText, now + 600), now, Outcome::opens);
    row("expires in 601 s", proof(proofText, now + 601), now, Outcome::refused);
    // The fraction of now counts: 601 - 0.5 = 600.5 is above 600. Rounding now up to the next
    // second would leave exactly 600 and let it through.
    row("expires 600.5 s after a fractional now", proof(proofText, now + 601), now + 0.5, Outcome::refused);
    // Half a second is left, and that is enough. With now rounded up, the proof would count as
    // expired.
    row("expires half a second after a fractional now", proof(proofText, now + 1), now + 0.5, Outcome::opens);
}

void RelayDeviceIdentityTest::challengeOpening()
{
    QFETCH(ChallengeChange, change);
    QFETCH(double, now);
    QFETCH(QString, outcome);
    const RelayDeviceIdentity identity;
    // Starts from a proof valid for another 300 seconds, well inside the window, so that what the
    // row changes decides the outcome. The change must be made before the challenge is built.
    ChallengeCase challengeCase{proofJson(proofText, nowSeconds + 300)};
    change(challengeCase);
    const RelayEnrollmentChallenge challenge = relayChallenge(identity, challengeCase);

    const OpeningOutcome opening = openingOutcome(ManagedRelayError(ManagedRelayError::Kind::invalidResponse), [&] {
        const QString proof = identity.open(challenge, at(now));
        // The expected proof is read from the same plaintext, so full-width digits must come back
        // as they were sent. A failed comparison leaves the lambda only, not the test.
        QCOMPARE(proof, RelayEnrollmentChallenge::Proof::fromJson(JSONValue::parse(challengeCase.plaintext)).proof);
    });
    QCOMPARE(opening.name, outcome);
    // Whatever the outcome, the message must contain neither private key.
    QVERIFY(!revealsAny(opening.message,
        {identity.signingPrivateKey().view().toByteArray(), identity.agreementPrivateKey().view().toByteArray()}));
    // A challenge that cannot be opened leaves the identity able to answer the next one.
    const RelayEnrollmentChallenge next
        = relayChallenge(identity, ChallengeCase{proofJson(proofText, nowSeconds + 300)});
    QCOMPARE(identity.open(next, at(nowSeconds)), proofText);
}

void RelayDeviceIdentityTest::records()
{
    // Each byte field is filled with its own letter, so two fields swapped in toJson or fromJson
    // would break the comparison.
    const RelayEnrollmentChallenge challenge{1,
        QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")), knownOwnerID, QByteArray(32, 'e'),
        QByteArray(32, 's'), QByteArray(12, 'n'), QByteArray(20, 'c')};
    const JSONValue challengeJson = challenge.toJson();
    QCOMPARE(challengeJson.object().size(), 7);
    QCOMPARE(RelayEnrollmentChallenge::fromJson(challengeJson), challenge);

    const ManagedRelayGrant grant{QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")),
        QByteArray("host key"), QString(64, u'a'), 1765003600};
    // Keys come out in alphabetical order and the host key as base64. The UUID is in upper case
    // here, whereas the request header carries it in lower case.
    QCOMPARE(grant.toJson().toJson(),
        QByteArray(R"({"expires_at":1765003600,"grant_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
                   R"("host_key":"aG9zdCBrZXk=","recipient_key_id":")")
            + QByteArray(64, 'a') + "\"}");
    QCOMPARE(ManagedRelayGrant::fromJson(grant.toJson()), grant);
    // Differs in the expiry alone, by one second, to show that equality takes that field into
    // account.
    ManagedRelayGrant later = grant;
    later.expiresAt += 1;
    QVERIFY(!(later == grant));
    // The other fields are well-formed, so the expiry given as text is what gets refused; it is
    // not converted to a number.
    QVERIFY_THROWS_EXCEPTION(JsonError,
        ManagedRelayGrant::fromJson(
            JSONValue::parse(R"({"grant_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","host_key":"aG9zdCBrZXk=",)"
                             R"("recipient_key_id":"k","expires_at":"1765003600"})")));

    // This address is unsupported according to the table above, yet it reads without an error:
    // support is judged by isSupported, not by fromJson.
    const ManagedRelayCapability capability{2, QStringLiteral("https://relay.example.com")};
    QCOMPARE(ManagedRelayCapability::fromJson(capability.toJson()), capability);
    QVERIFY_THROWS_EXCEPTION(JsonError, ManagedRelayCapability::fromJson(JSONValue::parse(R"({"protocol":2})")));
}

void RelayDeviceIdentityTest::errors()
{
    using Kind = ManagedRelayError::Kind;
    QCOMPARE(ManagedRelayError(Kind::invalidResponse).errorDescription(),
        QStringLiteral("Vellastrom could not verify notification setup."));
    QCOMPARE(ManagedRelayError(Kind::unavailable).message(),
        QStringLiteral("Vellastrom’s notification service is unavailable. Please try again shortly."));
    QCOMPARE(ManagedRelayError(Kind::verificationTimedOut).message(),
        QStringLiteral("The push service’s verification notification did not arrive. Keep Vellastrom open and try "
                       "enabling notifications again."));
    QCOMPARE(ManagedRelayError(Kind::pluginUpdateRequired).message(),
        QStringLiteral("Update the Vellastrom plugin to set up notifications automatically."));
    // Errors are equal when their kind is, and equal errors must hash alike to work as keys in a
    // QSet or QHash.
    QVERIFY(ManagedRelayError(Kind::unavailable) == ManagedRelayError(Kind::unavailable));
    QVERIFY(!(ManagedRelayError(Kind::unavailable) == ManagedRelayError(Kind::invalidResponse)));
    QCOMPARE(qHash(ManagedRelayError(Kind::unavailable)), qHash(ManagedRelayError(Kind::unavailable)));
}

QTEST_GUILESS_MAIN(RelayDeviceIdentityTest)
#include "tst_relaydeviceidentity.moc"
