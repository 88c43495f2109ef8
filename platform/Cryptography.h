#pragma once

#include <QByteArray>

#include <cstddef>

// Secure random bytes, key derivation and Ed25519 signatures (OpenSSL's
// libcrypto, loaded from its module the first time one is asked for). Each
// answers false when the module cannot be loaded.
namespace Cryptography {

// Fills `bytes` from the system's secure random source.
bool randomBytes(void *bytes, std::size_t size);

// PBKDF2 with HMAC-SHA-256.
bool pbkdf2Sha256(const QByteArray &password, const unsigned char *salt, std::size_t saltSize, int rounds,
                  unsigned char *key, std::size_t keySize);

// Whether `bytes` is a usable Ed25519 public key (32 raw bytes).
bool isEd25519PublicKey(const QByteArray &bytes);

// Whether `signature` (64 bytes) signs `data` with `publicKey` (32 raw bytes).
bool verifyEd25519(const unsigned char *data, std::size_t size, const QByteArray &publicKey, const QByteArray &signature);

} // namespace Cryptography
