/*
 * Checks HPKE in base mode, first against a published vector read from a JSON file and then with
 * fresh keys. The vector tests work through the layers in turn: key encapsulation, then a sender
 * or recipient context, then sealing or opening a message. The remaining tests cover the
 * single-shot functions and the inputs that must be refused. initTestCase loads the vector into
 * m_vector, which the vector tests read through the two field helpers, so it has to succeed first.
 * A context counts its messages, which makes the order of seal and open calls part of the result.
 */
#include "crypto/Hpke.h"
#include "errors/CryptoError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class HpkeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void kemMatchesVector();
    void sealingMatchesVector();
    void openingMatchesVector();
    void singleShotRoundTrip();
    void refusesWrongInfoDataKeyOrOrder();

private:
    // A name missing from the vector gives an empty array and no error, so a misspelt field shows
    // up as a failed comparison or a refused key.
    QByteArray field(const char *name) const
    {
        return QByteArray::fromHex(m_vector[QLatin1String(name)].toString().toLatin1());
    }
    // Reads from the first entry of the list, which initTestCase has checked to be sequence number
    // 0. A new context starts there, so the entry matches its first message.
    QByteArray encryptionField(const char *name) const
    {
        const QJsonObject first = m_vector[QLatin1String("encryptions")].toArray().first().toObject();
        return QByteArray::fromHex(first[QLatin1String(name)].toString().toLatin1());
    }

    QJsonObject m_vector;
};

// Qt Test calls this slot before the others and skips them if it fails, so they can rely on a
// loaded vector.
void HpkeTest::initTestCase()
{
    // The path must be defined as a string literal when the test is compiled, because
    // QStringLiteral accepts nothing else.
    QFile file(QStringLiteral(HPKE_VECTOR_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_vector = QJsonDocument::fromJson(file.readAll()).object();
    // A vector for another mode or other algorithms would fail later with puzzling byte
    // differences; these checks stop at once instead.
    QCOMPARE(m_vector[QLatin1String("mode")].toInt(), 0);
    QCOMPARE(m_vector[QLatin1String("kem_id")].toInt(), 0x20);
    QCOMPARE(m_vector[QLatin1String("kdf_id")].toInt(), 1);
    QCOMPARE(m_vector[QLatin1String("aead_id")].toInt(), 1);
    QCOMPARE(m_vector[QLatin1String("encryptions")].toArray().first()[QLatin1String("seq")].toInt(), 0);
}

void HpkeTest::kemMatchesVector()
{
    const auto ephemeral = X25519PrivateKey::fromRawRepresentation(field("skEm"));
    const auto recipient = X25519PrivateKey::fromRawRepresentation(field("skRm"));
    QCOMPARE(ephemeral.publicKey(), field("pkEm"));
    QCOMPARE(recipient.publicKey(), field("pkRm"));

    // The sender's one-time key is passed in from the vector. With a key made on the spot, the
    // encapsulated key and the secret would differ on each run and could not be compared.
    const Hpke::Encapsulation encapsulation = Hpke::encapsulate(field("pkRm"), ephemeral);
    QCOMPARE(encapsulation.enc, field("enc"));
    QCOMPARE(encapsulation.sharedSecret.view(), field("shared_secret"));
    // The recipient reaches the same secret from the encapsulated key and its own private key.
    QCOMPARE(Hpke::decapsulate(field("enc"), recipient).view(), field("shared_secret"));
}

void HpkeTest::sealingMatchesVector()
{
    const auto ephemeral = X25519PrivateKey::fromRawRepresentation(field("skEm"));
    Hpke::Sender sender = Hpke::setupBaseSender(field("pkRm"), field("info"), ephemeral);
    QCOMPARE(sender.enc, field("enc"));
    // This is the context's first seal, so it uses sequence number 0, the one for which the
    // expected ciphertext was made.
    QCOMPARE(sender.context.seal(encryptionField("aad"), encryptionField("pt")), encryptionField("ct"));
}

void HpkeTest::openingMatchesVector()
{
    const auto recipient = X25519PrivateKey::fromRawRepresentation(field("skRm"));
    HpkeContext context = Hpke::setupBaseRecipient(field("enc"), recipient, field("info"));
    QCOMPARE(context.open(encryptionField("aad"), encryptionField("ct")), encryptionField("pt"));
    // The single-shot function must agree with the two steps above it, as it sets up a context and
    // opens one message.
    QCOMPARE(Hpke::openBase(field("enc"), recipient, field("info"), encryptionField("aad"), encryptionField("ct")),
        encryptionField("pt"));
}

void HpkeTest::singleShotRoundTrip()
{
    const auto recipient = X25519PrivateKey::generate();
    const Hpke::Sealed first = Hpke::sealBase(recipient.publicKey(), "info", "aad", "hello");
    const Hpke::Sealed second = Hpke::sealBase(recipient.publicKey(), "info", "aad", "hello");
    QCOMPARE(first.enc.size(), Hpke::encapsulatedKeySize);
    // The 5 bytes of "hello" plus a 16-byte tag.
    QCOMPARE(first.ciphertext.size(), 5 + 16);
    // Key, info, data and text are the same in both calls, so different encapsulated keys show
    // that each call makes its own one-time key.
    QVERIFY(first.enc != second.enc);
    QCOMPARE(Hpke::openBase(first.enc, recipient, "info", "aad", first.ciphertext), QByteArray("hello"));
    QCOMPARE(Hpke::openBase(second.enc, recipient, "info", "aad", second.ciphertext), QByteArray("hello"));
}

void HpkeTest::refusesWrongInfoDataKeyOrOrder()
{
    const auto recipient = X25519PrivateKey::generate();
    Hpke::Sender sender = Hpke::setupBaseSender(recipient.publicKey(), "info");
    // The two seals take the sequence numbers 0 and 1 in this order, and the checks below depend
    // on it.
    const QByteArray message0 = sender.context.seal({}, "zero");
    const QByteArray message1 = sender.context.seal({}, "one");

    // openBase opens a message as the first of its context, so message0 is the right one to use:
    // each of these calls fails because of the one input that was changed and not because of the
    // order.
    QVERIFY_THROWS_EXCEPTION(CryptoError, Hpke::openBase(sender.enc, recipient, "other info", {}, message0));
    QVERIFY_THROWS_EXCEPTION(CryptoError, Hpke::openBase(sender.enc, recipient, "info", "aad", message0));
    QVERIFY_THROWS_EXCEPTION(
        CryptoError, Hpke::openBase(sender.enc, X25519PrivateKey::generate(), "info", {}, message0));
    QVERIFY_THROWS_EXCEPTION(CryptoError, Hpke::openBase(sender.enc.first(31), recipient, "info", {}, message0));

    // Messages open only in their order; a failed open does not advance the context.
    HpkeContext context = Hpke::setupBaseRecipient(sender.enc, recipient, "info");
    // message1 was sealed under number 1 while the context expects 0, so it fails. The context
    // stays at 0, opens message0, moves on to 1 and then accepts the message it has just refused.
    QVERIFY_THROWS_EXCEPTION(CryptoError, context.open({}, message1));
    QCOMPARE(context.open({}, message0), QByteArray("zero"));
    QCOMPARE(context.open({}, message1), QByteArray("one"));
}

QTEST_GUILESS_MAIN(HpkeTest)
#include "tst_hpke.moc"
