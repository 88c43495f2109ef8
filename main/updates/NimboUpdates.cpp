/*
 * Checks the update settings in the bundle information, starts the framework with a
 * NimboUpdateUserDriver and answers the framework's questions as its delegate. feedURL is fixed at
 * construction; without it start does nothing and m_updater stays null, which the other methods
 * take to mean that updates are unavailable. shouldPostponeRelaunch may park a relaunch in
 * pendingRelaunch, which checkForUpdates runs or cycleFinished drops. Nothing here watches
 * canInterrupt, so refreshInterruptionPolicy has to be called when its answer may have changed.
 * State changes are announced through notify.
 */
#include "main/updates/NimboUpdates.h"

#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/updates/NimboUpdateUserDriver.h"
#include "main/updates/StandardUpdateUserInterface.h"
#include "platform/Cryptography.h"
#include "platform/UpdateInstallation.h"

#include <QFileInfo>
#include <QPointer>

#include <array>
#include <unistd.h>

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The value must be a real Boolean. A missing entry, the string "false" or the number 0 fails even
// when false is required, so each setting has to be written out.
bool hasBoolean(const QVariantMap &information, const char *name, bool required)
{
    const QVariant value = information.value(key(name));
    return value.typeId() == QMetaType::Bool && value.toBool() == required;
}

// Any user part, even an empty one ("https://@host/"), which a parsed
// address no longer shows.
bool hasUserInfo(const QString &text)
{
    const qsizetype start = text.indexOf(QLatin1String("://"));
    if (start < 0)
        return false;
    qsizetype end = start + 3;
    while (end < text.size() && !QStringLiteral("/?#").contains(text.at(end)))
        ++end;
    return text.mid(start + 3, end - start - 3).contains(QLatin1Char('@'));
}

// Strict standard base64: the alphabet and padding only, whole quads.
std::optional<QByteArray> strictBase64(const QString &text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the bytes again must give the same text, which leaves one spelling per value:
    // "QQ==" passes, while "QR==", which differs only in unused bits, does not.
    if (!decoded || text.toLatin1() != decoded.decoded.toBase64())
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

// feedURL is computed from bundle, not from the moved-from parameter, so bundle must stay declared
// before feedURL in the class.
NimboUpdates::NimboUpdates(NimboApplicationBundle applicationBundle, std::function<bool()> interruptionTest,
                           UpdateFramework *framework, QObject *parent)
    : QObject(parent)
    , bundle(std::move(applicationBundle))
    , canInterrupt(std::move(interruptionTest))
    , feedURL(validatedFeed(bundle.information))
    , makeStandardInterface([] { return std::make_unique<StandardUpdateUserInterface>(); })
    , m_framework(framework)
{
}

NimboUpdates::~NimboUpdates()
{
    for (const QMetaObject::Connection &observation : std::as_const(m_observations))
        disconnect(observation);
}

// ---- Validation -----------------------------------------------------------------

std::optional<QUrl> NimboUpdates::httpsAddress(const QVariant &value)
{
    // 1.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // Surrounding spaces cause a refusal; they are not trimmed away.
    const QString text = value.toString();
    // 2.
    if (text.isEmpty() || text != text.trimmed())
        return std::nullopt;
    // 3.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    // User info is looked for in the original text and not in the parsed address.
    if (hasUserInfo(text) || url.hasFragment())
        return std::nullopt;
    if (url.port() != -1 && url.port() != 443)
        return std::nullopt;
    return url;
}

// Accepts 32 bytes whose y coordinate lies strictly between 1 and p - 1. That rules out unreduced
// values, which would be a second encoding of the same point, and the small-order points at y = 0,
// 1 and p - 1.
bool NimboUpdates::isCanonicalEd25519Key(const QByteArray &bytes)
{
    // 1.
    if (bytes.size() != 32)
        return false;
    // 2. Little-endian y with the sign bit cleared.
    std::array<unsigned char, 32> y;
    for (int i = 0; i < 32; ++i)
        y[i] = static_cast<unsigned char>(bytes[i]);
    y[31] &= 0x7f;
    // 3. p - 1 = 2^255 - 20, little-endian: ec ff ... ff 7f.
    std::array<unsigned char, 32> pMinusOne;
    pMinusOne.fill(0xff);
    pMinusOne[0] = 0xec;
    pMinusOne[31] = 0x7f;
    bool less = false;
    // Compares from the most significant byte down and stops at the first difference. If all bytes
    // match, y is p - 1 itself and less stays false.
    for (int i = 31; i >= 0; --i) {
        if (y[i] != pMinusOne[i]) {
            less = y[i] < pMinusOne[i];
            break;
        }
    }
    if (!less)
        return false;
    // True when the bytes above the lowest are zero, so y equals y[0] and the test below catches 0
    // and 1 but lets 2 through.
    bool small = true;
    for (int i = 1; i < 32; ++i)
        small = small && y[i] == 0;
    return !(small && y[0] <= 1);
}

bool NimboUpdates::isAcceptedEd25519Key(const QByteArray &bytes)
{
    return Cryptography::isEd25519PublicKey(bytes);
}

// All or nothing: one missing or wrong setting gives no feed, and with that no updater. The cheap
// form checks on the key come before the call into Cryptography.
std::optional<QUrl> NimboUpdates::validatedFeed(const QVariantMap &information)
{
    // 1.
    const std::optional<QUrl> address = httpsAddress(information.value(key(kFeedAddressKey)));
    if (!address)
        return std::nullopt;
    // 2.
    if (address->path().isEmpty() || address->hasQuery())
        return std::nullopt;
    // 3.
    const QVariant publicKey = information.value(key(kPublicKeyKey));
    if (publicKey.typeId() != QMetaType::QString)
        return std::nullopt;
    const std::optional<QByteArray> bytes = strictBase64(publicKey.toString());
    if (!bytes || !isCanonicalEd25519Key(*bytes) || !isAcceptedEd25519Key(*bytes))
        return std::nullopt;
    // 4.
    if (!hasBoolean(information, kAutomaticChecksKey, false) || !hasBoolean(information, kAllowsAutomaticUpdatesKey, true)
        || !hasBoolean(information, kUpdatesWithoutAskingKey, false)
        || !hasBoolean(information, kVerifiesBeforeExtractionKey, true)
        || !hasBoolean(information, kRequiresSignedFeedKey, true))
        return std::nullopt;
    // 5.
    return address;
}

bool NimboUpdates::canInstallWithoutAuthorization() const
{
    return !UpdateInstallation::refusal(bundle.path);
}

// True for the two fixed paths, or for an existing path owned by root while this process is not
// root. The same root-owned folder gives false when the program itself runs as root. The result
// only selects the wording in refusal.
bool NimboUpdates::isSystemInstallation(const QString &path)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    return absolute == QLatin1String("/usr") || absolute == QLatin1String("/usr/local")
        || (info.exists() && info.ownerId() == 0 && ::geteuid() != 0);
}

// The installation path matters for needsManualReplacement alone; the other codes ignore it.
UpdateError NimboUpdates::refusal(RefusalCode code, const QString &installation)
{
    QString text;
    switch (code) {
    case needsManualReplacement:
        // A package of the system is updated by its package manager.
        text = isSystemInstallation(installation) ? L("此安装由系统的软件包管理器更新，请通过它安装新版本。")
                                                  : L("请下载新版并手动替换岚帷。当前安装位置无法由岚帷安全更新。");
        break;
    case insecureDownload: text = L("更新下载地址无法安全连接。"); break;
    case unverifiedSignature: text = L("无法验证更新的签名。"); break;
    case manualInstallation: text = L("此更新需要手动安装。"); break;
    }
    return {key(kErrorDomain), int(code), text};
}

// ---- Automatic updates ----------------------------------------------------------

bool NimboUpdates::automaticallyDownloadsUpdates() const
{
    return m_updater && m_updater->automaticallyDownloadsUpdates();
}

// Turning off works whenever there is an updater; turning on also needs the framework's permission
// and a replaceable installation. Checks go on before downloads, and turnOffAutomaticUpdates goes
// the other way round, so downloads are never requested while checks are being switched off.
void NimboUpdates::setAutomaticallyDownloadsUpdates(bool on)
{
    if (!m_updater)
        return;
    if (!on) {
        turnOffAutomaticUpdates();
    } else {
        if (!m_updater->allowsAutomaticUpdates() || !canInstallWithoutAuthorization())
            return;
        m_updater->setAutomaticallyChecksForUpdates(true);
        m_updater->setAutomaticallyDownloadsUpdates(true);
    }
    notify();
}

// Needs a non-null m_updater, which both callers make sure of. It does not notify; they do that
// themselves.
void NimboUpdates::turnOffAutomaticUpdates()
{
    m_updater->setAutomaticallyDownloadsUpdates(false);
    m_updater->setAutomaticallyChecksForUpdates(false);
}

// ---- Start, interruption, user checks ---------------------------------------------

void NimboUpdates::start()
{
    // 1.
    if (!feedURL || m_updater)
        return;
    // 2.
    auto driver = std::make_unique<NimboUpdateUserDriver>(bundle, makeStandardInterface(), canInterrupt);
    // 3, 4.
    QPointer<NimboUpdates> weak(this);
    // These functions live in the driver, so they hold a guarded pointer and fall back to false,
    // or to doing nothing, once this object is gone.
    driver->automaticDownloads.get = [weak] { return weak && weak->automaticallyDownloadsUpdates(); };
    driver->automaticDownloads.set = [weak](bool on) {
        if (weak)
            weak->setAutomaticallyDownloadsUpdates(on);
    };
    driver->allowsAutomaticDownloads = [weak] {
        return weak && weak->m_updater && weak->m_updater->allowsAutomaticUpdates()
            && weak->canInstallWithoutAuthorization();
    };
    // 5, 6. A failed start is dropped: no updater, nothing reported.
    const UpdateFramework::Host host{bundle.path, bundle.information, [](const QString &text) { return L(text); }};
    // The framework gets a plain pointer to the driver. Delegate calls made during start still
    // find m_updater and m_userDriver empty.
    if (m_framework && m_framework->start(host, this, driver.get())) {
        // 7.
        m_updater = m_framework;
        // Moving the unique_ptr does not move the driver, so the pointer given to the framework
        // stays valid.
        m_userDriver = std::move(driver);
        // The framework may announce from any thread; the change is shown
        // later on the main thread.
        QPointer<NimboUpdates> self(this);
        auto post = [self] {
            if (self)
                self->notify();
        };
        m_observations << connect(m_updater, &UpdateFramework::canCheckForUpdatesChanged, this, post, Qt::QueuedConnection)
                       << connect(m_updater, &UpdateFramework::automaticallyDownloadsUpdatesChanged, this, post,
                                  Qt::QueuedConnection);
        // Automatic downloads may already be on for an installation that cannot be replaced; they
        // are turned off here because mayProceed would refuse each update anyway.
        if (!canInstallWithoutAuthorization() && m_updater->automaticallyDownloadsUpdates()) {
            turnOffAutomaticUpdates();
            notify();
        }
    }
    // 8.
    notify();
}

// When interruptions become forbidden, takes down what the driver shows and cancels it. The first
// call always notifies, as there is no earlier answer to compare with; later calls do so only on a
// change.
void NimboUpdates::refreshInterruptionPolicy()
{
    // 1.
    const bool allowed = canInterrupt && canInterrupt();
    const std::optional<bool> previous = lastAllowsInterruption;
    lastAllowsInterruption = allowed;
    // 2.
    if (!allowed && m_userDriver && !m_userDriver->canInterrupt() && m_userDriver->isPresenting) {
        // Taken out first because hidePresentation clears it, and called last so that whatever it
        // sets off finds no presentation open. For a question it replies with the protected choice
        // directly, past the token that has just been cleared.
        const std::function<void()> cancel = std::move(m_userDriver->cancelPresentation);
        m_userDriver->hidePresentation();
        if (cancel)
            cancel();
    }
    // 3.
    if (!previous || *previous != allowed)
        notify();
}

// Returns whether the request led to anything. A parked relaunch takes precedence over a new
// check: the update is ready and only waits for the user.
bool NimboUpdates::checkForUpdates()
{
    // 1.
    if (!canInterrupt || !canInterrupt())
        return false;
    // 2.
    if (pendingRelaunch) {
        const std::function<void()> relaunch = std::move(pendingRelaunch);
        // A moved-from function has an unspecified state, so it is emptied explicitly, and before
        // the call, because relaunch() may come back into this object.
        pendingRelaunch = nullptr;
        relaunch();
        return true;
    }
    // 3.
    if (!m_updater || !m_updater->canCheckForUpdates())
        return false;
    // 4.
    m_updater->checkForUpdates();
    return true;
}

// ---- Delegate ---------------------------------------------------------------------

std::optional<QString> NimboUpdates::feedAddress()
{
    if (!feedURL)
        return std::nullopt;
    return feedURL->toString(QUrl::FullyEncoded);
}

// An empty result means permission. The refusal is a cancellation, which cycleFinished does not
// record as an error.
std::optional<UpdateError> NimboUpdates::mayCheckForUpdates()
{
    if (canInterrupt && canInterrupt())
        return std::nullopt;
    return UpdateError::cancellation();
}

// The first failing test decides: an unsigned item with an http download is refused for its
// signature. Items that are for information only skip the download and type tests, but still need
// a verified signature and a replaceable installation.
std::optional<UpdateError> NimboUpdates::mayProceed(const UpdateItem &item)
{
    // 1.
    if (!canInterrupt || !canInterrupt())
        return UpdateError::cancellation();
    // 2.
    if (item.signatureStatus != UpdateItem::SignatureStatus::verified)
        return refusal(unverifiedSignature);
    if (!item.informationOnly) {
        // 3.
        if (!item.downloadAddress || item.downloadAddress->scheme().toLower() != QLatin1String("https"))
            return refusal(insecureDownload);
        // 4.
        if (item.installationType != QLatin1String(UpdateItem::kApplicationInstallation))
            return refusal(manualInstallation);
    }
    // 5.
    if (!canInstallWithoutAuthorization())
        return refusal(needsManualReplacement, bundle.path);
    // 6.
    return std::nullopt;
}

bool NimboUpdates::shouldPostponeRelaunch(const UpdateItem &, std::function<void()> relaunchNow)
{
    if (canInterrupt && canInterrupt())
        return false;
    // Kept until the user asks for a check while interruptions are allowed. If the cycle finishes
    // first, it is dropped without being run.
    pendingRelaunch = std::move(relaunchNow);
    notify();
    return true;
}

void NimboUpdates::cycleFinished(const std::optional<UpdateError> &error)
{
    // 1.
    if (error && !error->isCancellation())
        NimboDiagnostics::shared().record(NimboDiagnostics::Event::updateError);
    // 2. The cycle is over however it ended, so an installation no longer
    //    holds a quit back.
    pendingRelaunch = nullptr;
    if (m_userDriver)
        m_userDriver->cycleEnded();
    notify();
}

bool NimboUpdates::installationCanTerminateProcess() const
{
    return m_userDriver && m_userDriver->installationCanTerminateProcess;
}

// Does nothing while onChange is empty, so it may be called before a listener is set.
void NimboUpdates::notify()
{
    if (onChange)
        onChange();
}
