/*
 * Hashes passwords into libsodium's self-describing pwhash strings, checks passwords against them,
 * and compares secrets without early exit on content; a zero limit given to PasswordHasher falls
 * back to libsodium's interactive defaults.
 */
#include "Passwords.h"

#include <sodium.h>

#include <stdexcept>

PasswordHasher::PasswordHasher(unsigned long long opsLimit, size_t memLimit)
    : ops_(opsLimit ? opsLimit : crypto_pwhash_OPSLIMIT_INTERACTIVE),
      mem_(memLimit ? memLimit : crypto_pwhash_MEMLIMIT_INTERACTIVE)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

QString PasswordHasher::hash(const QString &password) const
{
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), size_t(utf8.size()), ops_, mem_) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool PasswordHasher::verify(const QString &storedHash, const QString &password) const
{
    QByteArray stored = storedHash.toLatin1();
    QByteArray utf8 = password.toUtf8();
    // The stored string must fit, with its terminating NUL, within crypto_pwhash_STRBYTES for
    // libsodium to read it.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), size_t(utf8.size())) == 0;
}

bool secretsEqual(const QString &a, const QString &b)
{
    QByteArray x = a.toUtf8();
    QByteArray y = b.toUtf8();
    // Only contents are compared in constant time; differing lengths return at once.
    if (x.size() != y.size())
        return false;
    // Two empty secrets count as equal without calling sodium_memcmp.
    return x.isEmpty() || sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}
