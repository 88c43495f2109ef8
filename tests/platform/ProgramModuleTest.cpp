/*
 * Calls the cryptography and XML query wrappers with small inputs, checks what the module resolver
 * returns when a file or an entry is absent, and inspects the built application module with
 * readelf. Apart from the random numbers, answers are compared with fixed values, so an argument
 * passed in the wrong place shows as a wrong result. The last test depends on its surroundings and
 * skips when the module or a working readelf is absent.
 */
#include "platform/Cryptography.h"
#include "platform/ProgramModule.h"
#include "platform/XmlQuery.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typing slip in a vector gives
// a shorter or shifted array and no error.
QByteArray knownAnswer(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

// The table crosses the module boundary with every argument in its place:
// known answers from RFC 7914's PBKDF2-HMAC-SHA-256 and RFC 8032's first
// Ed25519 case.
TEST(ProgramModule, CryptographyAnswersThroughItsModule)
{
    unsigned char key[32];
    const QByteArray salt("salt");
    ASSERT_TRUE(Cryptography::pbkdf2Sha256("password", reinterpret_cast<const unsigned char *>(salt.constData()),
                                           std::size_t(salt.size()), 1, key, sizeof key));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(key), sizeof key),
              knownAnswer("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));

    const QByteArray publicKey = knownAnswer("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    QByteArray signature = knownAnswer("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e"
                                 "39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    // The signed message is empty, but C++ has no arrays of length zero, so one byte stands behind
    // the pointer. Passing length 1 instead turns the message into a single zero byte, which the
    // signature does not cover.
    const unsigned char empty[1] = {};
    EXPECT_TRUE(Cryptography::isEd25519PublicKey(publicKey));
    EXPECT_FALSE(Cryptography::isEd25519PublicKey(publicKey.left(31)));
    EXPECT_TRUE(Cryptography::verifyEd25519(empty, 0, publicKey, signature));
    EXPECT_FALSE(Cryptography::verifyEd25519(empty, 1, publicKey, signature));
    EXPECT_FALSE(Cryptography::verifyEd25519(empty, 0, publicKey, signature.left(63)));
    // Flips the lowest bit of the first byte, e5 to e4; the length stays 64, so a length check
    // alone cannot cause the refusal.
    signature[0] = char(signature[0] ^ 1);
    EXPECT_FALSE(Cryptography::verifyEd25519(empty, 0, publicKey, signature));

    quint64 first = 0, second = 0;
    ASSERT_TRUE(Cryptography::randomBytes(&first, sizeof first));
    ASSERT_TRUE(Cryptography::randomBytes(&second, sizeof second));
    EXPECT_NE(first, second);
}

TEST(ProgramModule, XmlQueryAnswersThroughItsModule)
{
    const XmlQuery document(QByteArrayLiteral("<a><b name='first'>one</b><b name='\xc3\xa9'>two</b></a>"));
    ASSERT_TRUE(document.isValid());
    EXPECT_EQ(document.firstValue(QStringLiteral("//b/@name")), QStringLiteral("first"));
    EXPECT_EQ(document.firstValue(QStringLiteral("//b[@name='\u00e9']")), QStringLiteral("two"));
    EXPECT_EQ(document.firstValue(QStringLiteral("//c")), std::nullopt);
    EXPECT_FALSE(XmlQuery(QByteArrayLiteral("<a>")).isValid());
    EXPECT_FALSE(XmlQuery(QByteArray()).isValid());
}

TEST(ProgramModule, AMissingModuleOrEntryResolvesToNothingWithAWarning)
{
    // Both failures must fit this one pattern, which is why the count below is 2: one file is
    // absent, the other lacks the entry.
    TestSupport::ExpectWarning warning(QStringLiteral("^Nimbrella: the module nimbrella-[a-z-]+\\.so cannot be loaded or lacks"));
    EXPECT_EQ(ProgramModule::resolve("nimbrella-no-such-module.so", "entry"), nullptr);
    EXPECT_EQ(ProgramModule::resolve("nimbrella-cryptography.so", "no_such_entry"), nullptr);
    EXPECT_EQ(warning.matches(), 2);
    EXPECT_NE(ProgramModule::resolve("nimbrella-cryptography.so", "nimbrella_cryptography"), nullptr);
}

// Every start pays for what the application module needs: the libraries
// kept in modules of their own must not come back through it.
TEST(ProgramModule, TheApplicationModuleNeedsNoLibraryLoadedOnDemand)
{
    const QString module = QStringLiteral(NIMBRELLA_BINARY_DIR "/main/nimbrella-application.so");
    if (!QFileInfo::exists(module))
        GTEST_SKIP() << "the application module is not built";
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), module});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        GTEST_SKIP() << "readelf cannot read the module";
    const QByteArray dynamic = readelf.readAllStandardOutput();
    // Without this check, empty or unexpected output would contain none of the names below and the
    // test would pass for nothing.
    ASSERT_TRUE(dynamic.contains("(NEEDED)"));
    // The opening bracket and the closing dot pin the whole library name while leaving its version
    // open. The list covers the module's direct dependencies, not what those libraries load in
    // turn.
    for (const char *library : {"[libcrypto.", "[libsecret-1.", "[libgio-2.0.", "[libarchive.", "[libpam.", "[libxml2.", "[libical.",
                                "[libQt6Network.", "[libQt6Multimedia."})
        EXPECT_FALSE(dynamic.contains(library)) << library;
}
