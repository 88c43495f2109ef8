/*
 * Turns the framework's update stages into parentless Qt panels and sends the user's answers back
 * through the callbacks. A stage with something to show goes through showProgress(), ask() or
 * notice(), which first dismiss the previous panel without cancelling its work. Progress and
 * question panels do not block and are tracked by weak pointers, while a notice blocks until it is
 * closed. For a download, the panel must come first, then the expected length, then the data,
 * because a new panel resets both counters.
 */
#include "main/updates/StandardUpdateUserInterface.h"

#include "main/shell/Localization.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

StandardUpdateUserInterface::~StandardUpdateUserInterface()
{
    // The panels have no parent, so nothing else would close them when this object goes.
    dismissUpdateInstallation();
}

QWidget *StandardUpdateUserInterface::window() const
{
    if (m_question)
        return m_question;
    return m_progress;
}

void StandardUpdateUserInterface::showProgress(const QString &text, std::function<void()> cancellation)
{
    dismissUpdateInstallation();
    // A range of 0 to 0 shows a busy bar until a later call sets a maximum.
    auto *progress = new QProgressDialog(text, cancellation ? L("取消") : QString(), 0, 0);
    progress->setWindowTitle(QStringLiteral("Nimbrella"));
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setMinimumDuration(0);
    // With these two left on, the panel would reset and hide itself on reaching 1000, while the
    // framework may still be working.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    if (!cancellation)
        progress->setCancelButton(nullptr);
    connect(progress, &QProgressDialog::canceled, progress, [progress, cancellation] {
        progress->close();
        if (cancellation)
            cancellation();
    });
    m_progress = progress;
    m_expected = 0;
    m_received = 0;
    progress->show();
}

void StandardUpdateUserInterface::ask(const QString &text, const QString &details,
                                      const QList<std::pair<QString, UpdateChoice>> &buttons,
                                      std::function<void(UpdateChoice)> reply)
{
    dismissUpdateInstallation();
    auto *question = new QMessageBox(QMessageBox::Question, QStringLiteral("Nimbrella"), text);
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(details);
    question->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto &[title, choice] : buttons) {
        QPushButton *button = question->addButton(title, QMessageBox::AcceptRole);
        connect(button, &QPushButton::clicked, question, [reply, choice = choice] { reply(choice); });
        if (choice == UpdateChoice::install)
            question->setDefaultButton(button);
        // Escape needs a button set here, since QMessageBox picks none among several of AcceptRole
        // and would then ignore close() too. The three-button offer uses dismiss; the two-button
        // question of showReadyToInstallAndRelaunch() has no dismiss, so its skip button serves.
        if (choice == UpdateChoice::dismiss || (choice == UpdateChoice::skip && buttons.size() == 2))
            question->setEscapeButton(button);
    }
    m_question = question;
    question->show();
}

void StandardUpdateUserInterface::notice(const QString &text, QMessageBox::Icon icon,
                                         std::function<void()> acknowledgement)
{
    dismissUpdateInstallation();
    QMessageBox box(icon, QStringLiteral("Nimbrella"), text);
    box.addButton(L("好"), QMessageBox::AcceptRole);
    box.setTextFormat(Qt::PlainText);
    // Runs a nested event loop. The box is not in m_question, so window() and
    // dismissUpdateInstallation() do not reach it; after it closes only the parameter is used, no
    // member.
    box.exec();
    if (acknowledgement)
        acknowledgement();
}

void StandardUpdateUserInterface::showUpdatePermissionRequest(std::function<void(Permission)> reply)
{
    // Answered at once with both fields false, without asking the user.
    reply({false, false});
}

void StandardUpdateUserInterface::showUserInitiatedUpdateCheck(std::function<void()> cancellation)
{
    showProgress(L("正在检查更新…"), std::move(cancellation));
}

void StandardUpdateUserInterface::showUpdateFound(const UpdateItem &item, const UpdateState &state,
                                                  std::function<void(UpdateChoice)> reply)
{
    const QString text = L("Nimbrella %@ 已可用。", item.displayVersion);
    QString details = item.itemDescription.value_or(QString()).left(2000);
    // With a single dismiss button, install can never be the answer for such an item.
    if (item.informationOnly) {
        ask(text, details, {{L("好"), UpdateChoice::dismiss}}, std::move(reply));
        return;
    }
    // Any later stage counts as downloaded. This changes only the button's title; the answer is
    // install either way.
    const bool downloaded = state.stage != UpdateState::Stage::notDownloaded;
    ask(text, details,
        {{L("跳过此版本"), UpdateChoice::skip},
         {L("稍后"), UpdateChoice::dismiss},
         {downloaded ? L("安装并重新启动") : L("下载并安装"), UpdateChoice::install}},
        std::move(reply));
}

void StandardUpdateUserInterface::showUpdateReleaseNotes(const QByteArray &, const QUrl &)
{
}

void StandardUpdateUserInterface::showUpdateReleaseNotesFailedToDownload(const UpdateError &)
{
}

void StandardUpdateUserInterface::showUpdateNotFound(const UpdateError &error, std::function<void()> acknowledgement)
{
    notice(error.localizedDescription, QMessageBox::Information, std::move(acknowledgement));
}

void StandardUpdateUserInterface::showUpdaterError(const UpdateError &error, std::function<void()> acknowledgement)
{
    notice(error.localizedDescription, QMessageBox::Warning, std::move(acknowledgement));
}

void StandardUpdateUserInterface::showDownloadInitiated(std::function<void()> cancellation)
{
    showProgress(L("正在下载更新…"), std::move(cancellation));
}

void StandardUpdateUserInterface::showDownloadExpectedContentLength(qint64 length)
{
    m_expected = length;
    // The bar counts in thousandths because its values are int, while lengths are 64-bit. A length
    // of zero or less leaves it busy.
    if (m_progress && length > 0)
        m_progress->setMaximum(1000);
}

void StandardUpdateUserInterface::showDownloadReceivedData(qint64 length)
{
    m_received += length;
    // With 4000000 expected and 1000000 received the value is 250. Data beyond the announced
    // length stays at 1000, and the test for m_expected also prevents a division by zero.
    if (m_progress && m_expected > 0)
        m_progress->setValue(int(std::min<qint64>(1000, m_received * 1000 / m_expected)));
}

void StandardUpdateUserInterface::showDownloadStartedExtracting()
{
    showProgress(L("正在解压更新…"), nullptr);
    // Needs no null test, as showProgress() has just set m_progress.
    m_progress->setMaximum(1000);
}

void StandardUpdateUserInterface::showExtractionProgress(double progress)
{
    if (m_progress)
        m_progress->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
}

void StandardUpdateUserInterface::showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply)
{
    // "Later" answers skip here, whereas in showUpdateFound() it answers dismiss.
    ask(L("更新已准备好安装。"), L("Nimbrella 将在安装后重新启动。"),
        {{L("稍后"), UpdateChoice::skip}, {L("安装并重新启动"), UpdateChoice::install}}, std::move(reply));
}

void StandardUpdateUserInterface::showInstallingUpdate(bool, std::function<void()>)
{
    showProgress(L("正在安装更新…"), nullptr);
}

void StandardUpdateUserInterface::showUpdateInstalledAndRelaunched(bool, std::function<void()> acknowledgement)
{
    dismissUpdateInstallation();
    if (acknowledgement)
        acknowledgement();
}

void StandardUpdateUserInterface::dismissUpdateInstallation()
{
    if (m_progress) {
        // Closing a QProgressDialog emits canceled, which would run the cancellation although the
        // update is only moving to its next stage.
        m_progress->blockSignals(true);
        m_progress->close();
    }
    if (m_question)
        m_question->close();
    // Deletion on close waits for the event loop, so the pointers are cleared now; window() would
    // otherwise still return a closed panel.
    m_progress.clear();
    m_question.clear();
}

void StandardUpdateUserInterface::showUpdateInFocus()
{
    if (QWidget *shown = window()) {
        shown->raise();
        shown->activateWindow();
    }
}
