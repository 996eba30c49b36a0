#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>

// Key material: bytes that are wiped from memory when they are freed or overwritten. Every copy
// owns its own buffer, so wiping one never touches another.
class SecretBytes
{
public:
    SecretBytes() = default;
    // A copy of the bytes.
    explicit SecretBytes(QByteArrayView bytes);
    // The parts one after the other.
    SecretBytes(std::initializer_list<QByteArrayView> parts);
    // Zero-filled, for a library to write into.
    static SecretBytes zeroed(qsizetype size);

    SecretBytes(const SecretBytes &other);
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(const SecretBytes &other);
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    ~SecretBytes();

    QByteArrayView view() const { return m_bytes; }
    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(m_bytes.constData()); }
    unsigned char *writableBytes() { return reinterpret_cast<unsigned char *>(m_bytes.data()); }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // Shortens the bytes, wiping what is cut off.
    void truncate(qsizetype size);

    // Compares in time that does not depend on where the bytes differ.
    friend bool operator==(const SecretBytes &a, const SecretBytes &b);

private:
    void wipe();

    QByteArray m_bytes;
};
