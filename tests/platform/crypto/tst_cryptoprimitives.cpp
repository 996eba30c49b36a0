/*
 * Checks the hash, key derivation, encryption, key agreement and signature classes against
 * published answers, and checks that they refuse malformed or altered input. Functions ending in
 * _data fill a table, and Qt Test runs the function of the same name without that ending once for
 * each row. Fixed inputs pin down exact bytes, while the refusal tests mostly use fresh random
 * keys. The refusals follow two patterns: bad sizes and failed decryption throw CryptoError, but a
 * signature that does not match gives false.
 */
#include "crypto/AesGcm.h"
#include "crypto/Ed25519PrivateKey.h"
#include "crypto/Ed25519PublicKey.h"
#include "crypto/Hkdf.h"
#include "crypto/SecretBytes.h"
#include "crypto/SecureRandom.h"
#include "crypto/Sha256.h"
#include "crypto/X25519PrivateKey.h"
#include "errors/CryptoError.h"

#include <QTest>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typing error in a constant
// shortens the value instead of raising an error here.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class CryptoPrimitivesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sha256_data();
    void sha256();
    void hkdf_data();
    void hkdf();
    void hkdfRefusesImpossibleLengths();
    void aesGcmKnownAnswers_data();
    void aesGcmKnownAnswers();
    void aesGcmRefusesTamperingAndBadSizes();
    void x25519KnownAnswer();
    void x25519RefusesMalformedAndLowOrderKeys();
    void ed25519KnownAnswer();
    void ed25519RefusesOtherMessagesKeysAndSizes();
    void generatedKeysDiffer();
    void secretBytesCopiesAreIndependent();
};

void CryptoPrimitivesTest::sha256_data()
{
    // The column names and types must match the QFETCH lines in the test function, which looks
    // them up by name at run time.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QByteArray() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
}

void CryptoPrimitivesTest::sha256()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, digest);
    QCOMPARE(Sha256::hexDigest(input), digest);
    // The text form has 64 characters and the raw form 32 bytes; decoding the first must give the
    // second, so one table entry checks both functions.
    QCOMPARE(Sha256::digest(input), QByteArray::fromHex(digest.toLatin1()));
}

// RFC 5869, appendix A, test cases 1 and 3 (the latter with empty salt and info).
void CryptoPrimitivesTest::hkdf_data()
{
    QTest::addColumn<QByteArray>("ikm");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QByteArray>("prk");
    QTest::addColumn<QByteArray>("okm");
    // The output of 42 bytes is longer than one SHA-256 digest, so expansion needs two rounds: 32
    // bytes from the first and 10 from the second.
    QTest::newRow("case 1")
        << QByteArray(22, '\x0b') << hex("000102030405060708090a0b0c") << hex("f0f1f2f3f4f5f6f7f8f9")
        << hex("077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5")
        << hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    // Salt and key material longer than a hash block: the salt, HMAC's key, is hashed first.
    QTest::newRow("case 2")
        << hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f"
               "303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f")
        << hex("606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788"
               "898a8b8c8d8e8f909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf")
        << hex("b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8"
               "d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff")
        << hex("06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244")
        << hex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c6"
               "5e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87");
    // Salt and info are optional in HKDF, so leaving both out must give a normal result and not an
    // error.
    QTest::newRow("case 3")
        << QByteArray(22, '\x0b') << QByteArray() << QByteArray()
        << hex("19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04")
        << hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

void CryptoPrimitivesTest::hkdf()
{
    QFETCH(QByteArray, ikm);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, prk);
    QFETCH(QByteArray, okm);
    // Extraction and expansion are checked one by one before deriveKey combines them, so a failing
    // row shows which step is wrong.
    const SecretBytes extracted = Hkdf::extract(salt, ikm);
    QCOMPARE(extracted.view(), prk);
    QCOMPARE(Hkdf::expand(extracted.view(), info, okm.size()).view(), okm);
    QCOMPARE(Hkdf::deriveKey(ikm, salt, info, okm.size()).view(), okm);
    // Inputs in parts read as if joined, also right after another key's use.
    const QByteArrayView ikmParts[] = {QByteArrayView(ikm).first(5), {}, QByteArrayView(ikm).sliced(5)};
    // Integer division picks the split: 10 bytes become 5 and 5, 80 become 40 and 40, and an empty
    // info becomes two empty parts.
    const QByteArrayView infoParts[]
        = {QByteArrayView(info).first(info.size() / 2), QByteArrayView(info).sliced(info.size() / 2)};
    (void)Hkdf::deriveKey(ikm, "another salt", info, 16);
    // Key material of 22 bytes arrives here as 5, 0 and 17 bytes, so an empty part must change
    // nothing. The call just before used another salt, and nothing of it may carry over into this
    // result.
    QCOMPARE(Hkdf::extract(salt, ikmParts).view(), prk);
    (void)Hkdf::expand(QByteArray(32, 'k'), info, 16);
    // Expansion is checked in the same way: the call before it used a different key, which must
    // leave no trace here.
    QCOMPARE(Hkdf::expand(extracted.view(), infoParts, okm.size()).view(), okm);
}

void CryptoPrimitivesTest::hkdfRefusesImpossibleLengths()
{
    const QByteArray prk(32, 'k');
    QVERIFY_THROWS_EXCEPTION(CryptoError, Hkdf::expand(prk, "info", 0));
    // HKDF numbers its output blocks with a single byte, which for SHA-256 allows 255 blocks of 32
    // bytes, or 8160. The limit itself must work, as the last check shows, and one byte more must
    // throw.
    QVERIFY_THROWS_EXCEPTION(CryptoError, Hkdf::expand(prk, "info", Hkdf::maximumLength + 1));
    // A pseudorandom key must be at least as long as the digest, so 31 bytes are one too few.
    QVERIFY_THROWS_EXCEPTION(CryptoError, Hkdf::expand(QByteArray(31, 'k'), "info", 16));
    QCOMPARE(Hkdf::expand(prk, "info", Hkdf::maximumLength).size(), Hkdf::maximumLength);
}

// The published AES-GCM test cases 1, 2 and 13 (McGrew and Viega).
void CryptoPrimitivesTest::aesGcmKnownAnswers_data()
{
    // There is no column for a nonce or for additional data, because the rows share an all-zero
    // nonce and have no additional data.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<QByteArray>("sealed");
    // The sealed form is the ciphertext followed by a 16-byte tag, so an empty plaintext leaves
    // the tag alone.
    QTest::newRow("AES-128, empty") << QByteArray(16, '\0') << QByteArray() << hex("58e2fccefa7e3061367f1d57a4e7455a");
    // One block of 16 bytes gives 32 sealed bytes: 16 of ciphertext and 16 of tag.
    QTest::newRow("AES-128, one block") << QByteArray(16, '\0') << QByteArray(16, '\0')
                                        << hex("0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf");
    QTest::newRow("AES-256, empty") << QByteArray(32, '\0') << QByteArray() << hex("530f8afbc74536b9a963b4f1c4cb738b");
}

void CryptoPrimitivesTest::aesGcmKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plaintext);
    QFETCH(QByteArray, sealed);
    const QByteArray nonce(12, '\0');
    // Sealing has no random part once key and nonce are given, which is why its output can be
    // compared byte for byte.
    QCOMPARE(AesGcm::seal(key, nonce, plaintext, {}), sealed);
    QCOMPARE(AesGcm::open(key, nonce, sealed, {}), plaintext);
}

void CryptoPrimitivesTest::aesGcmRefusesTamperingAndBadSizes()
{
    const QByteArray key = SecureRandom::bytes(32);
    const QByteArray nonce = SecureRandom::bytes(12);
    const QByteArray sealed = AesGcm::seal(key, nonce, "attack at dawn", "header");
    // The text has 14 bytes and the tag 16. The additional data "header" is authenticated but not
    // stored, so it adds nothing to the length.
    QCOMPARE(sealed.size(), 14 + 16);
    QCOMPARE(AesGcm::open(key, nonce, sealed, "header"), QByteArray("attack at dawn"));

    QByteArray flipped = sealed;
    // Changes one bit of the ciphertext, since byte 3 lies within the first 14, and leaves the tag
    // as it was. Writing to the copy detaches it from `sealed`, which the checks below still need
    // unchanged.
    flipped[3] = char(flipped[3] ^ 1);
    QVERIFY_THROWS_EXCEPTION(CryptoError, AesGcm::open(key, nonce, flipped, "header"));
    // Whoever opens the message must supply the same additional data; a different header and a
    // missing one both have to fail.
    QVERIFY_THROWS_EXCEPTION(CryptoError, AesGcm::open(key, nonce, sealed, "other header"));
    QVERIFY_THROWS_EXCEPTION(CryptoError, AesGcm::open(key, nonce, sealed, {}));
    // Fifteen bytes can't even hold a tag, so the length must be checked before the input is
    // split.
    QVERIFY_THROWS_EXCEPTION(CryptoError, AesGcm::open(key, nonce, sealed.first(15), "header"));
    // AES itself has a 24-byte key size, but this class refuses it.
    QVERIFY_THROWS_EXCEPTION(CryptoError, AesGcm::seal(QByteArray(24, 'k'), nonce, "x", {}));
    // The nonce must have 12 bytes; a longer one is refused and not cut down.
    QVERIFY_THROWS_EXCEPTION(CryptoError, AesGcm::seal(key, QByteArray(16, 'n'), "x", {}));
}

// RFC 7748, section 6.1.
void CryptoPrimitivesTest::x25519KnownAnswer()
{
    const auto alice = X25519PrivateKey::fromRawRepresentation(
        hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const auto bob = X25519PrivateKey::fromRawRepresentation(
        hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    QCOMPARE(alice.publicKey(), hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    const QByteArray shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // Each side combines its own private key with the other's public key, and both must reach the
    // same published secret.
    QCOMPARE(alice.sharedSecret(bob.publicKey()).view(), shared);
    QCOMPARE(bob.sharedSecret(alice.publicKey()).view(), shared);
    // The raw form must be the bytes that were put in. X25519 clears the low three bits of the
    // first byte when it calculates, which would turn 77 into 70; this comparison shows that such
    // a change is not visible from outside.
    QCOMPARE(alice.rawRepresentation().view(), hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
}

void CryptoPrimitivesTest::x25519RefusesMalformedAndLowOrderKeys()
{
    // One byte too few and one too many are both tried, so neither padding nor cutting can go
    // unnoticed.
    QVERIFY_THROWS_EXCEPTION(CryptoError, X25519PrivateKey::fromRawRepresentation(QByteArray(31, 'k')));
    QVERIFY_THROWS_EXCEPTION(CryptoError, X25519PrivateKey::fromRawRepresentation(QByteArray(33, 'k')));
    const auto key = X25519PrivateKey::generate();
    QVERIFY_THROWS_EXCEPTION(CryptoError, key.sharedSecret(QByteArray(31, 'p')));
    // The zero point and the point of order 1 give the all-zero secret.
    QVERIFY_THROWS_EXCEPTION(CryptoError, key.sharedSecret(QByteArray(32, '\0')));
    // Coordinates are little-endian, so the leading 01 makes this the number 1. The resulting
    // secret would be the same whichever private key was used, hence an exception instead of a
    // return value.
    QVERIFY_THROWS_EXCEPTION(
        CryptoError, key.sharedSecret(hex("0100000000000000000000000000000000000000000000000000000000000000")));
}

// RFC 8032, section 7.1, test 1.
void CryptoPrimitivesTest::ed25519KnownAnswer()
{
    const auto key = Ed25519PrivateKey::fromRawRepresentation(
        hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
    const QByteArray publicKey = hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray signature = hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                                     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    QCOMPARE(key.publicKey(), publicKey);
    // Ed25519 signatures contain no fresh randomness, so the same key and message give the same 64
    // bytes. The message of this vector is empty.
    QCOMPARE(key.signature({}), signature);
    QVERIFY(Ed25519PublicKey::fromRawRepresentation(publicKey).isValidSignature(signature, {}));
}

void CryptoPrimitivesTest::ed25519RefusesOtherMessagesKeysAndSizes()
{
    const auto key = Ed25519PrivateKey::generate();
    const auto verifier = Ed25519PublicKey::fromRawRepresentation(key.publicKey());
    const QByteArray signature = key.signature("message");
    QVERIFY(verifier.isValidSignature(signature, "message"));
    // One changed letter is enough to make the signature invalid.
    QVERIFY(!verifier.isValidSignature(signature, "messagf"));
    // A signature of the wrong length, 63 or 65 bytes instead of 64, counts as invalid and returns
    // false. Callers therefore need no size check of their own.
    QVERIFY(!verifier.isValidSignature(signature.first(63), "message"));
    QVERIFY(!verifier.isValidSignature(signature + 'x', "message"));
    const auto other = Ed25519PublicKey::fromRawRepresentation(Ed25519PrivateKey::generate().publicKey());
    QVERIFY(!other.isValidSignature(signature, "message"));
    // Unlike signatures, keys of the wrong size throw, because no key object could be built from
    // them.
    QVERIFY_THROWS_EXCEPTION(CryptoError, Ed25519PrivateKey::fromRawRepresentation(QByteArray(31, 'k')));
    QVERIFY_THROWS_EXCEPTION(CryptoError, Ed25519PublicKey::fromRawRepresentation(QByteArray(33, 'k')));
}

void CryptoPrimitivesTest::generatedKeysDiffer()
{
    // Two independent 32-byte values agree with negligible probability, so equality here would
    // point to a generator that repeats itself.
    QVERIFY(X25519PrivateKey::generate().publicKey() != X25519PrivateKey::generate().publicKey());
    QVERIFY(Ed25519PrivateKey::generate().publicKey() != Ed25519PrivateKey::generate().publicKey());
    QCOMPARE(X25519PrivateKey::generate().rawRepresentation().size(), 32);
    QCOMPARE(Ed25519PrivateKey::generate().rawRepresentation().size(), 32);
    QVERIFY(SecureRandom::bytes(32) != SecureRandom::bytes(32));
}

void CryptoPrimitivesTest::secretBytesCopiesAreIndependent()
{
    // The constructor joins its parts in the order given, without a separator.
    SecretBytes original{QByteArrayView("abc"), QByteArrayView("def")};
    QCOMPARE(original.view(), QByteArrayView("abcdef"));
    const SecretBytes copy = original;
    // Writes into the original after the copy was made. Had the two shared one buffer, the copy
    // would now begin with "x".
    original.writableBytes()[0] = 'x';
    QCOMPARE(copy.view(), QByteArrayView("abcdef"));
    QVERIFY(!(copy == original));
    // Assignment must replace the changed content, so that both compare equal again.
    original = copy;
    QVERIFY(copy == original);
    // Truncating keeps the front: "abcdef" cut to 2 bytes leaves "ab".
    original.truncate(2);
    QCOMPARE(original.view(), QByteArrayView("ab"));
}

QTEST_GUILESS_MAIN(CryptoPrimitivesTest)
#include "tst_cryptoprimitives.moc"
