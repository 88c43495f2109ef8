// The about page's two outward actions: exporting the diagnostics report to
// a file the user chooses, optionally with one of the program's crash
// reports appended, and composing a feedback mail.
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/updates/NimboUpdateBuildSettings.h"
#include "platform/AtomicFile.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QThreadPool>
#include <QTimeZone>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Programs that show the system's logs and crash records, in order of preference.
const QStringList &logViewers()
{
    static const QStringList viewers{QStringLiteral("gnome-logs"), QStringLiteral("ksystemlog")};
    return viewers;
}

// The box has no parent, so it belongs to the caller until a sheet takes it;
// showDiagnosticsExportError and sendFeedback delete it when the sheet cannot begin. Plain text
// keeps a character such as < in a message from being read as markup.
QMessageBox *diagnosticsAlert(const QString &message, const QString &informative)
{
    auto *alert = new QMessageBox(QMessageBox::NoIcon, message, informative);
    alert->setText(message);
    alert->setInformativeText(informative);
    alert->setTextFormat(Qt::PlainText);
    return alert;
}

} // namespace

// Trimming turns a setting made of blanks into an empty string, for which feedbackMailURL returns
// no URL.
QString NimbrellaSettings::feedbackAddress() { return QString::fromUtf8(NIMBRELLA_FEEDBACK_ADDRESS).trimmed(); }

// Returns the full path of the first viewer found on the search path. With both installed the
// answer is gnome-logs; with neither it is nullopt, and exportDiagnostics leaves out its console
// button.
std::optional<QString> NimbrellaSettings::logViewer()
{
    for (const QString &name : logViewers())
        if (const QString path = QStandardPaths::findExecutable(name); !path.isEmpty())
            return path;
    return std::nullopt;
}

QString NimbrellaSettings::diagnosticReportsFolder()
{
    // apport keeps its records here; systemd-coredump's are read with coredumpctl.
    const QDir crashes(QStringLiteral("/var/crash"));
    return crashes.exists() ? crashes.path() : QDir::homePath();
}

// The test is for presence, not length: without an attachment the report comes back unchanged, but
// an empty attachment still gets its heading. Report "A" with attachment "B" gives "A", a line
// with the heading between dashes, then "B".
QString NimbrellaSettings::diagnosticsFileText(const QString &report, const std::optional<QString> &attachment)
{
    if (!attachment)
        return report;
    return report + QStringLiteral("\n--- ") + L("系统报告") + QStringLiteral(" ---\n") + *attachment;
}

// First step of the export. Control goes either straight to saveDiagnostics or by way of
// chooseDiagnosticsAttachment, which leads there once a report is picked. The steps take turns as
// the window's sheet, so this returns at once if one is already attached, and also if no report
// maker is set.
void NimbrellaSettings::exportDiagnostics()
{
    // 1.
    if (!makeDiagnosticReport || SettingsSheet::attachedSheet(m_window))
        return;
    // 2.
    QMessageBox *alert = diagnosticsAlert(
        L("导出诊断信息"),
        L("报告包含版本、显示器数量和近期应用事件。保存后可查看并自行分享。崩溃报告可在 macOS 的「控制台」中查看。"));
    alert->setObjectName(QStringLiteral("diagnosticsExportAlert"));
    QPushButton *save = alert->addButton(L("保存…"), QMessageBox::AcceptRole);
    // The system's log viewer stands in for the console; without one the
    // button is left out rather than doing nothing.
    const std::optional<QString> viewer = logViewer();
    QPushButton *console = viewer ? alert->addButton(L("打开控制台"), QMessageBox::ActionRole) : nullptr;
    QPushButton *attach = alert->addButton(L("附上系统报告…"), QMessageBox::ActionRole);
    QPushButton *cancel = alert->addButton(L("取消"), QMessageBox::RejectRole);
    alert->setDefaultButton(save);
    alert->setEscapeButton(cancel);
    // A copy, so the whole chain of panels uses the maker that was set when the export began. It
    // is passed along uncalled: saveDiagnostics calls it after a destination has been chosen.
    const std::function<std::optional<QString>()> report = makeDiagnosticReport;
    QPointer<NimbrellaSettings> self(this);
    QPointer<QMessageBox> guard(alert);
    SettingsSheet::begin(m_window, alert, [=](int) {
        // 6.
        if (!self || !guard)
            return;
        // Null when the sheet ended without a button. The test of console below matters then: with
        // no viewer installed console is null too, the two would compare equal, and the empty
        // viewer would be dereferenced. Cancel matches no branch and so ends the export.
        QAbstractButton *clicked = guard->clickedButton();
        if (clicked == save) {
            // 3. After this sheet has gone.
            QMetaObject::invokeMethod(self, [self, report] { if (self) self->saveDiagnostics(report, std::nullopt); },
                                      Qt::QueuedConnection);
        } else if (console && clicked == console) {
            // 4.
            QProcess::startDetached(*viewer, {});
        } else if (clicked == attach) {
            // 5.
            QMetaObject::invokeMethod(self, [self, report] { if (self) self->chooseDiagnosticsAttachment(report); },
                                      Qt::QueuedConnection);
        }
    });
}

// Lists the crash records on a pool thread so the window stays responsive, then continues in the
// GUI thread. That second half is posted to qApp, not to this object, because the settings may be
// destroyed while the journal is read; self is tested when the posted call runs.
void NimbrellaSettings::chooseDiagnosticsAttachment(const std::function<std::optional<QString>()> &report)
{
    // coredumpctl reads the journal, which may take a moment.
    QPointer<NimbrellaSettings> self(this);
    // Shared with the worker's closure, which may outlive this call. crashRecordListing finishes
    // once the records are read and the next step is posted; that step may still be waiting in the
    // event queue.
    auto promise = std::make_shared<QPromise<void>>();
    crashRecordListing = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([self, report, promise] {
        const QList<CoredumpRecords::Record> records = CoredumpRecords::list();
        QMetaObject::invokeMethod(qApp, [self, report, records] {
            // Another sheet may have opened while the records were being read; the listing is then
            // dropped.
            if (!self || SettingsSheet::attachedSheet(self->m_window))
                return;
            if (records.isEmpty())
                self->chooseDiagnosticsAttachmentFile(report);
            else
                self->chooseCrashRecord(report, records);
        }, Qt::QueuedConnection);
        promise->finish();
    });
}

// The chosen record goes on to saveDiagnostics, the file button to
// chooseDiagnosticsAttachmentFile, and a cancel back to the export alert. The caller sends an
// empty listing to the file panel instead, so preselecting row 0 gives Return a record to attach.
void NimbrellaSettings::chooseCrashRecord(const std::function<std::optional<QString>()> &report,
                                          const QList<CoredumpRecords::Record> &records)
{
    auto *panel = new QDialog;
    panel->setObjectName(QStringLiteral("diagnosticsCrashRecordPanel"));
    panel->setWindowTitle(L("系统报告"));
    auto *layout = new QVBoxLayout(panel);
    auto *message = new QLabel(L("请选择 Nimbrella 的系统报告。报告可能包含系统信息，请在分享前检查。"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("diagnosticsCrashRecords"));
    // Rows follow the order of records, and the handler below uses the row number as an index into
    // its copy, so sorting the widget would attach the wrong record. The four values go into one
    // arg call, which keeps a %1 inside a file name from being replaced.
    for (const CoredumpRecords::Record &record : records)
        list->addItem(QStringLiteral("%1 \u2014 %2 (PID %3, %4)")
                          .arg(QLocale().toString(record.when(), QLocale::ShortFormat),
                               QFileInfo(record.executable).fileName(), QString::number(record.pid),
                               record.signalName()));
    list->setCurrentRow(0);
    // Each line whole, without scrolling sideways.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth()
                          + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox;
    // Not one of the dialog's own results: the file panel follows.
    constexpr int kChooseFile = 2;
    QPushButton *file = buttons->addButton(L("选择文件…"), QDialogButtonBox::ActionRole);
    file->setObjectName(QStringLiteral("diagnosticsChooseFile"));
    QPushButton *cancel = buttons->addButton(L("取消"), QDialogButtonBox::RejectRole);
    QPushButton *attach = buttons->addButton(L("附上"), QDialogButtonBox::AcceptRole);
    // Return attaches the chosen record, whichever button has the focus.
    file->setAutoDefault(false);
    cancel->setAutoDefault(false);
    attach->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, panel, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::reject);
    connect(file, &QPushButton::clicked, panel, [panel] { panel->done(kChooseFile); });
    connect(list, &QListWidget::itemActivated, panel, &QDialog::accept);
    QPointer<NimbrellaSettings> self(this);
    QPointer<QListWidget> chosen(list);
    list->setFocus();
    SettingsSheet::begin(m_window, panel, [self, chosen, report, records](int response) {
        if (!self)
            return;
        // QDialog uses 0 for rejected and 1 for accepted, which leaves 2 free for the file button.
        // This test must come before the one for Accepted, which would treat 2 as a cancel.
        if (response == kChooseFile) {
            QMetaObject::invokeMethod(self, [self, report] { if (self) self->chooseDiagnosticsAttachmentFile(report); },
                                      Qt::QueuedConnection);
            return;
        }
        if (response != QDialog::Accepted) {
            self->returnToDiagnosticsExport();
            return;
        }
        // The list may have gone with its panel, and it reports -1 when no row is current. Either
        // way the range check ends the export without reading records.
        const int row = chosen ? chosen->currentRow() : -1;
        if (row < 0 || row >= records.size())
            return;
        // The variant's alternative, here a record and in the file panel a path, tells
        // writeDiagnostics how to get the text.
        const DiagnosticsAttachment attachment = records.at(row);
        QMetaObject::invokeMethod(
            self, [self, report, attachment] { if (self) self->saveDiagnostics(report, attachment); },
            Qt::QueuedConnection);
    });
}

// Reached when there are no records to list, or from the record list's file button. The path
// travels on unread; writeDiagnostics is the first to open the file, so an unsuitable one is
// reported after the destination has been chosen.
void NimbrellaSettings::chooseDiagnosticsAttachmentFile(const std::function<std::optional<QString>()> &report)
{
    // 1.
    // A short title; the message, a whole sentence, goes into the panel.
    // apport's crash records are the text reports this system keeps.
    auto *panel = new QFileDialog(nullptr, L("系统报告"), diagnosticReportsFolder(),
                                  L("系统报告") + QStringLiteral(" (*.crash)"));
    panel->setObjectName(QStringLiteral("diagnosticsAttachmentPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // The block below depends on this: Qt's own dialog has a layout that can take the message,
    // while a native one offers none.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout())) {
        auto *message = new QLabel(L("请选择 Nimbrella 的系统报告。报告可能包含系统信息，请在分享前检查。"));
        message->setObjectName(QStringLiteral("diagnosticsAttachmentMessage"));
        message->setWordWrap(true);
        // A new last row across the full width: in a grid of 4 rows and 3 columns the label lands
        // in row 4, counted from 0, and spans 3 columns.
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    QPointer<NimbrellaSettings> self(this);
    QPointer<QFileDialog> guard(panel);
    // 2.
    SettingsSheet::begin(m_window, panel, [self, guard, report](int response) {
        if (self && response != QDialog::Accepted)
            self->returnToDiagnosticsExport();
        if (!self || !guard || response != QDialog::Accepted || guard->selectedFiles().isEmpty())
            return;
        const DiagnosticsAttachment attachment = guard->selectedFiles().first();
        QMetaObject::invokeMethod(
            self, [self, report, attachment] { if (self) self->saveDiagnostics(report, attachment); },
            Qt::QueuedConnection);
    });
}

// Queued so that the closing panel is gone before exportDiagnostics looks for an attached sheet;
// called directly, it could find that panel and return. The visibility test runs in the queued
// call, so the alert does not come back on a window hidden in the meantime.
void NimbrellaSettings::returnToDiagnosticsExport()
{
    // Cancel in a report's panel goes back one step, to the export's choices.
    QPointer<NimbrellaSettings> self(this);
    QMetaObject::invokeMethod(self, [self] { if (self && self->m_window->isVisible()) self->exportDiagnostics(); },
                              Qt::QueuedConnection);
}

// Last panel of the export, with or without an attachment. Unlike in the two attachment panels,
// Cancel here ends the export instead of going back to the alert.
void NimbrellaSettings::saveDiagnostics(const std::function<std::optional<QString>()> &report,
                                        const std::optional<DiagnosticsAttachment> &attachment)
{
    // 1.
    auto *panel = new QFileDialog(nullptr, L("导出诊断信息"), QDir::homePath(), L("纯文本") + QStringLiteral(" (*.txt)"));
    panel->setObjectName(QStringLiteral("diagnosticsSavePanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDefaultSuffix(QStringLiteral("txt"));
    panel->selectFile(QStringLiteral("Nimbrella-Diagnostics.txt"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    QPointer<NimbrellaSettings> self(this);
    QPointer<QFileDialog> guard(panel);
    SettingsSheet::begin(m_window, panel, [self, guard, report, attachment](int response) {
        if (!self || !guard || response != QDialog::Accepted || guard->selectedFiles().isEmpty())
            return;
        const QString destination = guard->selectedFiles().first();
        // 2.
        const std::optional<QString> text = report ? report() : std::nullopt;
        if (!text) {
            self->showDiagnosticsExportError(false);
            return;
        }
        self->writeDiagnostics(*text, attachment, destination);
    });
}

// Reads the attachment and writes the file on a pool thread. The future finishes on success and
// failure alike; a failure shows as an alert, not in the future. An unreadable attachment stops
// the work before anything is written, so no file silently lacks it. Mode 0600 lets the file's
// owner alone read and write it.
QFuture<void> NimbrellaSettings::writeDiagnostics(const QString &report,
                                                 const std::optional<DiagnosticsAttachment> &attachment,
                                                 const QString &destination)
{
    QPointer<NimbrellaSettings> self(this);
    // Called from the worker, where widgets must not be touched, so it just queues the alert.
    // Posting to qApp works even if the settings are gone, and self is checked in the GUI thread.
    auto fail = [self](bool attachmentFailed) {
        QMetaObject::invokeMethod(qApp, [self, attachmentFailed] {
            if (self)
                self->showDiagnosticsExportError(attachmentFailed);
        }, Qt::QueuedConnection);
    };
    auto promise = std::make_shared<QPromise<void>>();
    diagnosticsWrite = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, report, attachment, destination, fail] {
        // 3.
        std::optional<QString> attached;
        if (attachment) {
            if (const auto *path = std::get_if<QString>(&*attachment))
                attached = NimboDiagnostics::readAttachment(*path).text;
            else
                attached = CoredumpRecords::info(std::get<CoredumpRecords::Record>(*attachment),
                                                 NimboDiagnostics::kMaxAttachmentBytes);
            if (!attached) {
                fail(true);
                promise->finish();
                return;
            }
        }
        // 4.
        if (!AtomicFile::write(destination, diagnosticsFileText(report, attached).toUtf8(), 0600))
            fail(false);
        // The early return above finishes the promise too. A finished future does not mean that an
        // alert has been shown, since fail merely queues it.
        promise->finish();
    });
    return diagnosticsWrite;
}

// The flag picks the advice in the alert. When begin returns false no sheet has taken the alert,
// so it is deleted here.
void NimbrellaSettings::showDiagnosticsExportError(bool attachment)
{
    QMessageBox *alert = diagnosticsAlert(L("无法保存诊断报告"), attachment ? L("请选择不超过 2 MB 的 Nimbrella 系统报告。")
                                                                            : L("请选择其他保存位置后重试。"));
    alert->setObjectName(QStringLiteral("diagnosticsErrorAlert"));
    alert->addButton(L("好"), QMessageBox::AcceptRole);
    if (!SettingsSheet::begin(m_window, alert, {}))
        delete alert;
}

// Depends on its arguments alone, with the clock and the time zone supplied by sendFeedback. A
// moment of 14:07:09 UTC in a zone eight hours ahead puts 22:07:09 in the subject. An empty
// address or an invalid URL gives nullopt.
std::optional<QUrl> NimbrellaSettings::feedbackMailURL(const QDateTime &at, const QTimeZone &zone,
                                                       const QString &address)
{
    if (address.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    // Fixed digits whatever the user's locale and calendar.
    const QString moment = at.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("[Nimbrella Feedback] ") + moment);
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// When openExternalURL is set it replaces QDesktopServices, and its result is judged the same way.
// The alert follows both when no URL could be built and when opening it failed.
void NimbrellaSettings::sendFeedback()
{
    // 1.
    const QString address = feedbackAddress();
    const std::optional<QUrl> url = feedbackMailURL(m_clock.now(), QTimeZone::systemTimeZone(), address);
    // 2.
    if (url && (openExternalURL ? openExternalURL(*url) : QDesktopServices::openUrl(*url)))
        return;
    // 3.
    QMessageBox *alert = diagnosticsAlert(L("无法打开邮件客户端"), L("你可以将反馈发送至 %@。", address));
    alert->setObjectName(QStringLiteral("feedbackAlert"));
    alert->addButton(L("好"), QMessageBox::AcceptRole);
    if (!SettingsSheet::begin(m_window, alert, {}))
        delete alert;
}
