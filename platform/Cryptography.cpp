/*
 * Forwards each request to one function table, loaded on first use and shared by all the calls
 * here. A null table answers false before anything is called through it, so callers cannot tell a
 * missing module from a refusal.
 */
#include "platform/Cryptography.h"

#include "platform/CryptographyModule.h"
#include "platform/ProgramModule.h"

namespace Cryptography {
namespace {

const CryptographyFunctions *functions()
{
    // Set once per process, even to null, so a failed load is not tried again.
    static const CryptographyFunctions *loaded =
        ProgramModule::table<CryptographyFunctions>(NIMBRELLA_CRYPTOGRAPHY_MODULE, NIMBRELLA_CRYPTOGRAPHY_ENTRY);
    return loaded;
}

} // namespace

bool randomBytes(void *bytes, std::size_t size)
{
    const CryptographyFunctions *f = functions();
    return f && f->randomBytes(static_cast<unsigned char *>(bytes), size);
}

bool pbkdf2Sha256(const QByteArray &password, const unsigned char *salt, std::size_t saltSize, int rounds,
                  unsigned char *key, std::size_t keySize)
{
    const CryptographyFunctions *f = functions();
    return f && f->pbkdf2Sha256(password.constData(), std::size_t(password.size()), salt, saltSize, rounds, key, keySize);
}

bool isEd25519PublicKey(const QByteArray &bytes)
{
    const CryptographyFunctions *f = functions();
    return f && f->isEd25519PublicKey(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
}

bool verifyEd25519(const unsigned char *data, std::size_t size, const QByteArray &publicKey, const QByteArray &signature)
{
    // The module's function takes these two pointers without sizes, so the lengths must be checked
    // here: a 63-byte signature is refused before the table is fetched.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const CryptographyFunctions *f = functions();
    return f
        && f->verifyEd25519(data, size, reinterpret_cast<const unsigned char *>(publicKey.constData()),
                            reinterpret_cast<const unsigned char *>(signature.constData()));
}

} // namespace Cryptography
