/*
 * Sets the boundary between the program and its cryptography module: a table of function pointers
 * that take raw pointers and sizes, so no Qt type crosses it.
 */
#pragma once

#include <cstddef>

// What the cryptography module offers, looked up by its one entry.
struct CryptographyFunctions
{
    bool (*randomBytes)(unsigned char *bytes, std::size_t size);
    bool (*pbkdf2Sha256)(const char *password, std::size_t passwordSize, const unsigned char *salt, std::size_t saltSize,
                         int rounds, unsigned char *key, std::size_t keySize);
    bool (*isEd25519PublicKey)(const unsigned char *bytes, std::size_t size);
    // Key and signature come without sizes; the caller checks them first.
    bool (*verifyEd25519)(const unsigned char *data, std::size_t size, const unsigned char *publicKey,
                          const unsigned char *signature);
};

#define NIMBRELLA_CRYPTOGRAPHY_ENTRY "nimbrella_cryptography"
