// The cryptography module: OpenSSL's libcrypto behind the table the
// program looks up on first use.
#include "platform/CryptographyModule.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace {

bool randomBytes(unsigned char *bytes, std::size_t size)
{
    // RAND_bytes counts in int, so a size above INT_MAX is refused before the cast could change
    // it. On false the buffer must not be used as random data.
    return size <= INT_MAX && RAND_bytes(bytes, int(size)) == 1;
}

bool pbkdf2Sha256(const char *password, std::size_t passwordSize, const unsigned char *salt, std::size_t saltSize,
                  int rounds, unsigned char *key, std::size_t keySize)
{
    if (passwordSize > INT_MAX || saltSize > INT_MAX || keySize > INT_MAX)
        return false;
    // Every size was checked above, so the casts to int keep their values. Anything but 1 from
    // libcrypto counts as failure.
    return PKCS5_PBKDF2_HMAC(password, int(passwordSize), salt, int(saltSize), rounds, EVP_sha256(), int(keySize), key) == 1;
}

bool isEd25519PublicKey(const unsigned char *bytes, std::size_t size)
{
    // The key is built only to learn whether libcrypto takes the bytes; a length other than 32
    // gives null.
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes, size);
    if (!key)
        return false;
    EVP_PKEY_free(key);
    return true;
}

bool verifyEd25519(const unsigned char *data, std::size_t size, const unsigned char *publicKey, const unsigned char *signature)
{
    // The caller must supply 32 key bytes and 64 signature bytes, as no lengths are passed for
    // them.
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, 32);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 hashes internally, so no digest is named. The chain stops at a null key or context,
    // and both free calls below accept null.
    const bool verified = key && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context, signature, 64, data, size) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return verified;
}

const CryptographyFunctions kFunctions{randomBytes, pbkdf2Sha256, isEd25519PublicKey, verifyEd25519};

} // namespace

extern "C" __attribute__((visibility("default"))) const CryptographyFunctions *nimbrella_cryptography()
{
    return &kFunctions;
}
