#include "main/updates/NimboApplicationBundle.h"

#include "main/updates/NimboUpdateBuildSettings.h"
#include "main/updates/NimboUpdates.h"

#include <QCoreApplication>
#include <QDir>

QVariantMap NimboApplicationBundle::buildInformation()
{
    using K = NimboUpdates;
    QVariantMap information;
    const QString feed = QString::fromUtf8(NIMBRELLA_UPDATE_FEED_URL);
    const QString key = QString::fromUtf8(NIMBRELLA_UPDATE_PUBLIC_KEY);
    if (!feed.isEmpty())
        information.insert(QString::fromLatin1(K::kFeedAddressKey), feed);
    if (!key.isEmpty())
        information.insert(QString::fromLatin1(K::kPublicKeyKey), key);
    information.insert(QStringLiteral("CFBundleShortVersionString"), QString::fromUtf8(NIMBRELLA_VERSION));
    information.insert(QStringLiteral("CFBundleVersion"), QString::fromUtf8(NIMBRELLA_BUILD_NUMBER));
    information.insert(QString::fromLatin1(K::kAutomaticChecksKey), false);
    information.insert(QString::fromLatin1(K::kAllowsAutomaticUpdatesKey), true);
    information.insert(QString::fromLatin1(K::kUpdatesWithoutAskingKey), false);
    information.insert(QString::fromLatin1(K::kVerifiesBeforeExtractionKey), true);
    information.insert(QString::fromLatin1(K::kRequiresSignedFeedKey), true);
    return information;
}

NimboApplicationBundle NimboApplicationBundle::main()
{
    // The installation prefix (the parent of the executable's folder): an
    // update replaces the command and the application module beside it
    // (bin/ and lib/), so that is the folder whose owner and rights count.
    const QString prefix = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    QVariantMap information = buildInformation();
    // A black-box run on simulated hardware may bring its own feed.
    if (qEnvironmentVariable("NIMBRELLA_PLATFORM") == QLatin1String("fake")
        && qEnvironmentVariableIsSet("NIMBRELLA_FAKE_UPDATE_FEED")) {
        information.insert(QString::fromLatin1(NimboUpdates::kFeedAddressKey), qEnvironmentVariable("NIMBRELLA_FAKE_UPDATE_FEED"));
        information.insert(QString::fromLatin1(NimboUpdates::kPublicKeyKey), qEnvironmentVariable("NIMBRELLA_FAKE_UPDATE_KEY"));
        information.insert(QStringLiteral("CFBundleVersion"), qEnvironmentVariable("NIMBRELLA_FAKE_UPDATE_INSTALLED_BUILD", QStringLiteral("1")));
    }
    return {prefix, information};
}
