/*
 * Turns update framework callbacks into presentations or, while canInterrupt() is false, into
 * answers given without asking. Questions go through respond, whose token in pendingResponse lets
 * one answer through; cancellable steps go through startCancellablePresentation, errors and
 * notices through showStatusAlert. isPresenting is set when something is shown and cleared by
 * hidePresentation, so gate can drop progress that arrives afterwards. hidePresentation discards
 * cancelPresentation without calling it: whoever still owes the framework an answer must take that
 * function out first. installationCanTerminateProcess has its own life and is not touched by
 * hiding.
 */
#include "main/updates/NimboUpdateUserDriver.h"

#include "main/shell/Localization.h"
#include "main/updates/NimboUpdateBuildSettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Looks at the path alone, so a query does not disturb it: "/Notes.MD?x=1" gives "md". Only the
// part after the last dot counts, and a path without a dot gives an empty string.
QString lowerExtension(const QUrl &address)
{
    return QFileInfo(address.path()).suffix().toLower();
}

std::optional<QUrl> httpsOnly(const std::optional<QUrl> &address)
{
    if (address && address->isValid() && address->scheme().toLower() == QLatin1String("https"))
        return address;
    return std::nullopt;
}

} // namespace

// An empty interruption test is replaced by one that answers false, so canInterrupt can be called
// without a check and a driver built without a test presents nothing itself.
NimboUpdateUserDriver::NimboUpdateUserDriver(NimboApplicationBundle applicationBundle,
                                             std::unique_ptr<UpdateUserDriver> standardInterface,
                                             std::function<bool()> interruptionTest, QObject *parent)
    : QObject(parent)
    , bundle(std::move(applicationBundle))
    , canInterrupt(interruptionTest ? std::move(interruptionTest) : [] { return false; })
    , m_standard(std::move(standardInterface))
{
}

NimboUpdateUserDriver::~NimboUpdateUserDriver() = default;

QUrl NimboUpdateUserDriver::changelogAddress()
{
    return QUrl(QString::fromUtf8(NIMBRELLA_CHANGELOG_URL));
}

// For callbacks that continue a presentation. canInterrupt() alone would not do: it may be true
// again after hidePresentation has run, and late progress would then reach an interface that was
// already dismissed.
bool NimboUpdateUserDriver::gate() const
{
    return canInterrupt() && isPresenting;
}

// ---- Presentation ------------------------------------------------------------

void NimboUpdateUserDriver::respond(UpdateChoice protectedValue, std::function<void(UpdateChoice)> reply,
                                    const std::function<void(std::function<void(UpdateChoice)>)> &presentation)
{
    // 1-3.
    const QUuid token = QUuid::createUuid();
    // A new token replaces any earlier one, so the responder of a previous question stops working
    // as soon as the next is asked. The state is set before presentation runs because that may
    // answer at once.
    pendingResponse = token;
    cancelPresentation = [reply, protectedValue] { reply(protectedValue); };
    isPresenting = true;
    // 4.
    QPointer<NimboUpdateUserDriver> self(this);
    presentation([self, token, reply, protectedValue](UpdateChoice choice) {
        // Drops a second answer, an answer after hidePresentation and one that belongs to an older
        // question.
        if (!self || self->pendingResponse != token)
            return;
        // Cleared before replying, since the reply may lead straight into another callback that
        // sets up its own token and cancellation.
        self->pendingResponse.reset();
        self->cancelPresentation = nullptr;
        // The policy is asked again at answer time: an "install" clicked after interruptions
        // became forbidden is passed on as the protected choice.
        reply(self->canInterrupt() ? choice : protectedValue);
    });
}

void NimboUpdateUserDriver::hidePresentation()
{
    // 1.
    pendingResponse.reset();
    // Forgotten, not called; refreshInterruptionPolicy moves it out beforehand and calls it
    // afterwards.
    cancelPresentation = nullptr;
    // 2.
    if (!isPresenting)
        return;
    // Cleared before anything is dismissed, so a nested call from the steps below returns at the
    // check above.
    isPresenting = false;
    // 3.
    if (m_offer) {
        m_offer->orderOut();
        // Releasing empties m_offer at once, while deleteLater keeps the window alive until the
        // event loop runs, as this may be called from one of its own handlers.
        m_offer.release()->deleteLater();
    }
    // 4.
    m_standard->dismissUpdateInstallation();
    // 5.
    if (QMessageBox *alert = modalWindow) {
        // Cleared before done() ends the modal loop. showStatusAlert then sees that modalWindow is
        // no longer its alert and does not hide whatever has been presented since.
        modalWindow.clear();
        if (alert->isVisible())
            alert->done(QMessageBox::Cancel);
        alert->hide();
    }
}

// Blocks in runModal until the alert closes, then acknowledges. While the user must not be
// interrupted the alert is left out, but the acknowledgement still runs so that the framework is
// not left waiting.
void NimboUpdateUserDriver::showStatusAlert(const UpdateError &error, QMessageBox::Icon style,
                                            const std::function<void()> &acknowledgement)
{
    // 1.
    if (canInterrupt()) {
        hidePresentation();
        auto *alert = new QMessageBox(style, QStringLiteral("Nimbrella"), error.localizedDescription);
        alert->addButton(L("好"), QMessageBox::AcceptRole);
        alert->setTextFormat(Qt::PlainText);
        alert->setAttribute(Qt::WA_DeleteOnClose, false);
        modalWindow = alert;
        isPresenting = true;
        runModal(alert);
        // False when hidePresentation already closed the alert from inside the modal loop.
        if (modalWindow == alert)
            hidePresentation();
        alert->deleteLater();
    }
    // 2.
    if (acknowledgement)
        acknowledgement();
}

// Either cancels the step at once, when nothing may be shown, or records the cancellation and runs
// forward. The cancellation must be recorded first so that a policy change during the step can
// still stop it.
void NimboUpdateUserDriver::startCancellablePresentation(std::function<void()> cancellation,
                                                         const std::function<void()> &forward)
{
    if (!canInterrupt()) {
        if (cancellation)
            cancellation();
        return;
    }
    pendingResponse.reset();
    cancelPresentation = std::move(cancellation);
    isPresenting = true;
    forward();
}

void NimboUpdateUserDriver::cycleEnded()
{
    installationCanTerminateProcess = false;
}

// ---- Callbacks -------------------------------------------------------------------

void NimboUpdateUserDriver::showUpdatePermissionRequest(std::function<void(Permission)> reply)
{
    reply({false, false});
}

void NimboUpdateUserDriver::showUserInitiatedUpdateCheck(std::function<void()> cancellation)
{
    startCancellablePresentation(cancellation, [this, cancellation] {
        m_standard->showUserInitiatedUpdateCheck(cancellation);
    });
}

// A notes address takes precedence over an embedded description: with "notes.html" the result is
// false even if the description is Markdown. An item with neither counts as renderable because
// there is nothing to show, whereas a description with an empty format does not.
bool NimboUpdateUserDriver::rendersReleaseNotes(const UpdateItem &item)
{
    if (item.releaseNotesAddress) {
        const QString extension = lowerExtension(*item.releaseNotesAddress);
        return extension == QLatin1String("md") || extension == QLatin1String("txt");
    }
    if (!item.itemDescription)
        return true;
    const QString format = item.descriptionFormat.toLower();
    return format == QLatin1String("markdown") || format == QLatin1String("plain-text");
}

void NimboUpdateUserDriver::showUpdateFound(const UpdateItem &item, const UpdateState &state,
                                            std::function<void(UpdateChoice)> reply)
{
    // 1.
    QPointer<NimboUpdateUserDriver> self(this);
    // Only an update already in the installing stage can end the process on "install"; at other
    // stages that choice leaves the flag alone. The stage is copied now, and the flag is raised
    // before the reply so that whatever the reply sets off already sees it.
    auto wrapped = [self, reply, installing = state.stage == UpdateState::Stage::installing](UpdateChoice choice) {
        if (self && installing && choice == UpdateChoice::install)
            self->installationCanTerminateProcess = true;
        reply(choice);
    };
    // 2.
    if (!canInterrupt()) {
        wrapped(UpdateChoice::dismiss);
        return;
    }
    // 3.
    respond(UpdateChoice::dismiss, wrapped, [this, item, state](std::function<void(UpdateChoice)> responder) {
        // a.
        const bool useOffer = state.stage == UpdateState::Stage::notDownloaded && !item.informationOnly
            && !item.majorUpgrade && !item.critical && rendersReleaseNotes(item);
        // b.
        if (!useOffer) {
            m_standard->showUpdateFound(item, state, responder);
            return;
        }
        // c.
        m_standard->dismissUpdateInstallation();
        NimboUpdateOfferWindow::Offer offer;
        offer.version = item.displayVersion;
        const QVariant installed = bundle.information.value(QStringLiteral("CFBundleShortVersionString"));
        offer.installedVersion = installed.typeId() == QMetaType::QString ? installed.toString() : QStringLiteral("—");
        offer.releaseDate = item.date;
        // With an address the notes arrive later through showUpdateReleaseNotes, and expectsNotes
        // tells the window so; an embedded description is then ignored.
        if (!item.releaseNotesAddress)
            offer.notes = item.itemDescription;
        offer.markdown = item.descriptionFormat.toLower() == QLatin1String("markdown");
        offer.expectsNotes = item.releaseNotesAddress.has_value();
        // The changelog page stands in only for a missing address. An item that names a plain http
        // address gets no link at all.
        offer.history = httpsOnly(item.fullReleaseNotesAddress ? item.fullReleaseNotesAddress
                                                               : std::optional<QUrl>(changelogAddress()));
        offer.automaticDownloads = automaticDownloads;
        offer.allowsAutomaticDownloads = allowsAutomaticDownloads();
        QPointer<NimboUpdateUserDriver> driver(this);
        offer.reply = [driver, responder](UpdateChoice choice) {
            // The window goes before the choice is passed on, so a callback triggered by the reply
            // finds m_offer empty. Deferred deletion also lets this function finish, since the
            // window may own it.
            if (driver && driver->m_offer) {
                driver->m_offer->orderOut();
                driver->m_offer.release()->deleteLater();
            }
            responder(choice);
        };
        // d.
        m_offer = std::make_unique<NimboUpdateOfferWindow>(std::move(offer));
    });
}

void NimboUpdateUserDriver::showUpdateReleaseNotes(const QByteArray &data, const QUrl &address)
{
    if (!gate())
        return;
    if (!m_offer) {
        m_standard->showUpdateReleaseNotes(data, address);
        return;
    }
    // 1. A cut inside a character leaves nothing that decodes.
    const QByteArray head = data.left(kMaximumReleaseNotesBytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result, and the assignment to QString does the conversion.
    // hasError() is meaningful only after it, so auto must not be used here.
    const QString decoded = decoder.decode(head);
    std::optional<QString> text;
    if (!decoder.hasError())
        text = decoded;
    // 2, 3.
    m_offer->updateNotes(text, lowerExtension(address) == QLatin1String("md"));
}

void NimboUpdateUserDriver::showUpdateReleaseNotesFailedToDownload(const UpdateError &error)
{
    if (!gate())
        return;
    if (m_offer)
        m_offer->updateNotes(std::nullopt, false);
    else
        m_standard->showUpdateReleaseNotesFailedToDownload(error);
}

void NimboUpdateUserDriver::showUpdateNotFound(const UpdateError &error, std::function<void()> acknowledgement)
{
    showStatusAlert(error, QMessageBox::Information, acknowledgement);
}

void NimboUpdateUserDriver::showUpdaterError(const UpdateError &error, std::function<void()> acknowledgement)
{
    showStatusAlert(error, QMessageBox::Warning, acknowledgement);
}

void NimboUpdateUserDriver::showDownloadInitiated(std::function<void()> cancellation)
{
    startCancellablePresentation(cancellation, [this, cancellation] { m_standard->showDownloadInitiated(cancellation); });
}

void NimboUpdateUserDriver::showDownloadExpectedContentLength(qint64 length)
{
    if (gate())
        m_standard->showDownloadExpectedContentLength(length);
}

void NimboUpdateUserDriver::showDownloadReceivedData(qint64 length)
{
    if (gate())
        m_standard->showDownloadReceivedData(length);
}

void NimboUpdateUserDriver::showDownloadStartedExtracting()
{
    // Dropped even when gate() refuses: from here on a policy change hides the progress but no
    // longer cancels the update.
    cancelPresentation = nullptr;
    if (gate())
        m_standard->showDownloadStartedExtracting();
}

void NimboUpdateUserDriver::showExtractionProgress(double progress)
{
    if (gate())
        m_standard->showExtractionProgress(progress);
}

void NimboUpdateUserDriver::showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply)
{
    // 1.
    QPointer<NimboUpdateUserDriver> self(this);
    // Unlike in showUpdateFound, "install" raises the flag without looking at a stage. The
    // protected choice is skip, which leaves the flag down.
    auto wrapped = [self, reply](UpdateChoice choice) {
        if (self && choice == UpdateChoice::install)
            self->installationCanTerminateProcess = true;
        reply(choice);
    };
    // 2.
    if (!canInterrupt()) {
        wrapped(UpdateChoice::skip);
        return;
    }
    // 3.
    respond(UpdateChoice::skip, wrapped, [this](std::function<void(UpdateChoice)> responder) {
        m_standard->showReadyToInstallAndRelaunch(responder);
    });
}

// The flag is raised before the interruption test because the installation runs whether or not it
// is shown. Any open question is then void and nothing is left to cancel.
void NimboUpdateUserDriver::showInstallingUpdate(bool applicationTerminated,
                                                 std::function<void()> retryTerminatingApplication)
{
    // 1.
    installationCanTerminateProcess = true;
    // 2.
    if (!canInterrupt())
        return;
    // 3.
    pendingResponse.reset();
    cancelPresentation = nullptr;
    isPresenting = true;
    QPointer<NimboUpdateUserDriver> self(this);
    m_standard->showInstallingUpdate(applicationTerminated, [self, retryTerminatingApplication] {
        // Asked at click time, so a retry pressed after interruptions became forbidden does
        // nothing.
        if (self && self->canInterrupt() && retryTerminatingApplication)
            retryTerminatingApplication();
    });
}

void NimboUpdateUserDriver::showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledgement)
{
    // After a relaunch there is nothing to announce; the alert is for an installation that did not
    // restart the program.
    if (relaunched) {
        acknowledgement();
        return;
    }
    showStatusAlert({QString(), 0, L("更新已安装")}, QMessageBox::Information, acknowledgement);
}

void NimboUpdateUserDriver::dismissUpdateInstallation()
{
    installationCanTerminateProcess = false;
    hidePresentation();
}

void NimboUpdateUserDriver::showUpdateInFocus()
{
    if (!gate())
        return;
    if (m_offer)
        m_offer->bringToFront();
    else
        m_standard->showUpdateInFocus();
}
