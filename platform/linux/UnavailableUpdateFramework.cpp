#include "platform/linux/UnavailableUpdateFramework.h"

bool UnavailableUpdateFramework::start(const Host &, UpdateFrameworkDelegate *)
{
    return false;
}

QString UnavailableUpdateFramework::errorString() const
{
    return QStringLiteral("No update framework in this build.");
}
