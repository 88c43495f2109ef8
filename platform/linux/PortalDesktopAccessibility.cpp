#include "platform/linux/PortalDesktopAccessibility.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QStandardPaths>
#include <QDBusVariant>

#include <iterator>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

struct SettingKey
{
    QString nameSpace;
    QString key;
};
// In the order of the Setting enumeration.
const SettingKey kKeys[] = {
    {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast")},
    {QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast")},
    {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion")},
    {QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")},
    {QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor")},
};

// KDE's settings announce each write to kdeglobals with the groups and keys written.
const QString kKdeGlobalsPath = QStringLiteral("/kdeglobals");
const QString kKdeConfigInterface = QStringLiteral("org.kde.kconfig.notify");

// Read answers a variant inside a variant; ReadOne and the change signal one.
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>()
         && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// A boolean, or the text a key file holds for one; none when it is neither.
QVariant readBoolean(const QVariant &value)
{
    if (value.userType() == QMetaType::Bool)
        return value;
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return {};
}

// What the user's kdeglobals holds for `key` in `group` (the file System
// Settings writes); none when it holds nothing, which is KDE's default.
QVariant kdeGlobalsValue(const QString &group, const QString &key)
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    QVariant value;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0 && line.left(equals).trimmed() == key)
            value = line.mid(equals + 1).trimmed();
    }
    return value;
}

// KDE lends its key file's text; a number is taken as well.
QVariant readNumber(const QVariant &value)
{
    bool ok = false;
    const double number = value.userType() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                                  : value.toDouble(&ok);
    return ok ? QVariant(number) : QVariant();
}
} // namespace

PortalDesktopAccessibility::PortalDesktopAccessibility(const QDBusConnection &bus, QObject *parent)
    : DesktopAccessibility(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // The change signal is matched to the slot by its types' names, which
    // only registration makes known: without it the match fails quietly.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(kService, kPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString,QString,QDBusVariant)));
    m_bus.connect(QString(), kKdeGlobalsPath, kKdeConfigInterface, QStringLiteral("ConfigChanged"), this,
                  SLOT(kdeSettingsChanged(QDBusMessage)));
    for (Setting setting : {Setting::contrast, Setting::gnomeHighContrast, Setting::reducedMotion,
                            Setting::animationsEnabled, Setting::animationDurationFactor})
        read(setting);
}

bool PortalDesktopAccessibility::highContrast() const { return m_contrast || m_gnomeHighContrast; }

bool PortalDesktopAccessibility::reducesMotion() const
{
    // Any of the desktop's ways of saying so; a desktop that says nothing
    // has no preference.
    return m_reducedMotion.toUInt() == 1 || (m_animationsEnabled.isValid() && !m_animationsEnabled.toBool())
        || (m_animationDurationFactor.isValid() && m_animationDurationFactor.toDouble() <= 0);
}

void PortalDesktopAccessibility::read(Setting setting)
{
    const SettingKey &key = kKeys[int(setting)];
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kSettingsInterface, QStringLiteral("Read"));
    read << key.nameSpace << key.key;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, setting](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // A key the desktop does not have is answered with an error: it stays unsaid.
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(setting, unwrapped(reply.arguments().first()));
    });
}

// a{saay}: each group written, with its keys.
void PortalDesktopAccessibility::kdeSettingsChanged(const QDBusMessage &message)
{
    if (message.signature() != QLatin1String("a{saay}"))
        return;
    using Groups = QMap<QString, QList<QByteArray>>;
    const Groups groups = qdbus_cast<Groups>(message.arguments().first());
    const SettingKey &wanted = kKeys[int(Setting::animationDurationFactor)];
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (QStringLiteral("org.kde.kdeglobals.") + it.key() != wanted.nameSpace)
            continue;
        for (QByteArray key : it.value()) {
            // Some writers end the key with its C string's zero.
            while (key.endsWith('\0'))
                key.chop(1);
            if (QString::fromUtf8(key) == wanted.key) {
                // KDE's portal answers from what it read before; the file is new.
                apply(Setting::animationDurationFactor, kdeGlobalsValue(it.key(), wanted.key));
                return;
            }
        }
    }
}

void PortalDesktopAccessibility::settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    for (size_t i = 0; i < std::size(kKeys); ++i)
        if (kKeys[i].nameSpace == nameSpace && kKeys[i].key == key)
            apply(Setting(i), unwrapped(value.variant()));
}

void PortalDesktopAccessibility::apply(Setting setting, const QVariant &value)
{
    const bool reducedBefore = reducesMotion();
    const bool contrastBefore = highContrast();
    switch (setting) {
    case Setting::contrast: {
        // 1 asks for higher contrast; 0 and anything unreadable mean no preference.
        bool ok = false;
        const uint contrast = value.toUInt(&ok);
        m_contrast = ok && contrast == 1;
        break;
    }
    case Setting::gnomeHighContrast:
        m_gnomeHighContrast = readBoolean(value).toBool();
        break;
    case Setting::reducedMotion: {
        // 1 asks for reduced motion; 0 is no preference.
        bool ok = false;
        const uint reduced = value.toUInt(&ok);
        m_reducedMotion = ok ? QVariant(reduced) : QVariant();
        break;
    }
    case Setting::animationsEnabled:
        m_animationsEnabled = readBoolean(value);
        break;
    case Setting::animationDurationFactor:
        m_animationDurationFactor = readNumber(value);
        break;
    }
    if (reducedBefore != reducesMotion() || contrastBefore != highContrast())
        emit changed();
}
