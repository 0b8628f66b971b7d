#pragma once

#include <QString>

// Salted password hashes (libsodium crypto_pwhash, Argon2id).
class PasswordHasher {
public:
    PasswordHasher(unsigned long long opsLimit = 0, size_t memLimit = 0);   // 0: interactive limits
    QString hash(const QString &password) const;                            // throws on failure
    bool verify(const QString &storedHash, const QString &password) const;

private:
    unsigned long long ops_;
    size_t mem_;
};

// Compares two secrets in constant time.
bool secretsEqual(const QString &a, const QString &b);
