#pragma once

#include <QString>
#include <QVariantMap>

// The installed program as the update controller sees it: the folder an
// update replaces and the information the build wrote into it.
struct NimboApplicationBundle
{
    QString path;
    QVariantMap information;

    // This process's installation with the build's update settings.
    static NimboApplicationBundle main();
    // The build's information: the version and build number, the feed
    // address and public key when given, and the five fixed switches.
    static QVariantMap buildInformation();
};
