/*
 * Takes the diagnostics export of the settings window through its real sheets and into files in a
 * scratch folder, with the clock, the displays and coredumpctl faked. exportDiagnostics() attaches
 * an alert whose buttons lead to the save panel, either directly or by way of the crash record
 * listing and a choice of attachment; the file is written after that. The helpers find each step
 * by the object name of the attached sheet, so they have to be called in the order the sheets
 * appear. Listing and writing are futures: a test waits for them and then runs the event loop, so
 * that their outcome reaches the window.
 */
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/FakeCoredumpctl.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

struct DiagnosticsExport : ::testing::Test
{
    DiagnosticsExport() : defaults(TestSupport::freshDefaults()), settings(clock, displays, *defaults)
    {
        settings.window()->show();
        dir = TestSupport::scratchDirectory();
    }
    ~DiagnosticsExport() override { settings.window()->hide(); }

    // Gives the attached sheet only if both its type and its object name match. Null therefore
    // means no sheet, or a different one, such as an error alert where a panel was expected.
    template <typename T>
    T *sheet(const char *name)
    {
        // Runs pending events first, since the next sheet may be opened from the event loop after
        // the previous one ends.
        QApplication::processEvents();
        auto *found = qobject_cast<T *>(SettingsSheet::attachedSheet(settings.window()));
        return found && found->objectName() == QLatin1String(name) ? found : nullptr;
    }
    // Buttons are matched by their translated text, so callers pass the title through L(). The
    // function returns void because ASSERT_TRUE and FAIL need that; they end this helper only, and
    // the calling test goes on.
    void clickAlertButton(const QString &title)
    {
        auto *alert = sheet<QMessageBox>("diagnosticsExportAlert");
        ASSERT_TRUE(alert);
        for (QAbstractButton *button : alert->buttons())
            if (button->text() == title)
                return button->click();
        FAIL() << "no button " << title.toStdString();
    }
    void acceptPanel(const char *name, const QString &path)
    {
        auto *panel = sheet<QFileDialog>(name);
        ASSERT_TRUE(panel) << name;
        // As typed into its name field (which has the focus).
        auto *field = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // The name belongs to the field in Qt's own widget dialog; a native file dialog would have
        // no such child.
        ASSERT_TRUE(field);
        field->setText(path);
        // QFileDialog::accept() is protected, while QDialog's is public and virtual, so the cast
        // reaches the file dialog's own version, which reads the typed path.
        static_cast<QDialog *>(panel)->accept();
        QApplication::processEvents();
    }
    // Runs the export to `destination`, with an attachment when given.
    void exportTo(const QString &destination, const std::optional<QString> &attachment = std::nullopt)
    {
        settings.exportDiagnostics();
        if (attachment) {
            clickAlertButton(L("附上系统报告…"));
            // The attachment is chosen before the destination, and its panel appears only once the
            // listing of crash records has finished. This helper expects the file panel, which is
            // what opens when coredumpctl has no records.
            waitForCrashRecords();
            acceptPanel("diagnosticsAttachmentPanel", *attachment);
        } else {
            clickAlertButton(L("保存…"));
        }
        acceptPanel("diagnosticsSavePanel", destination);
        // The write has to finish before a test looks at the file; the events after it let an
        // error alert appear.
        settings.diagnosticsWrite.waitForFinished();
        QApplication::processEvents();
    }
    // The first round of events lets anything the click queued run before the wait; the second
    // hands over the finished listing, which opens the panel.
    void waitForCrashRecords()
    {
        QApplication::processEvents();
        settings.crashRecordListing.waitForFinished();
        QApplication::processEvents();
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir + QLatin1Char('/') + name);
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. The
        // file is closed when f goes out of scope, so the bytes are written by the time the caller
        // has the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QByteArray read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so the tests that expect no file ask
        // QFile::exists() instead.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Unless a test sets one up, this system keeps no coredumpctl records.
    FakeCoredumpctl noCoredumpctl{false};
    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults;
    // Declared after the clock, the displays and the defaults because its constructor takes them:
    // members are built in this order and destroyed in reverse.
    NimbrellaSettings settings;
    QString dir;
};

} // namespace

TEST(DiagnosticsFile, ReportAloneOrWithTheAttachmentUnderItsHeading)
{
    EXPECT_EQ(NimbrellaSettings::diagnosticsFileText(QStringLiteral("{}\n"), std::nullopt), QStringLiteral("{}\n"));
    // The report keeps its own line end, a blank line and the heading follow, and the attachment's
    // text is added with nothing after it.
    EXPECT_EQ(NimbrellaSettings::diagnosticsFileText(QStringLiteral("{}\n"), QStringLiteral("trace")),
              QStringLiteral("{}\n\n--- ") + L("系统报告") + QStringLiteral(" ---\ntrace"));
}

TEST(DiagnosticsFile, FeedbackSubjectIsTheLocalTimeInFixedDigits)
{
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime at(QDate(2025, 3, 2), QTime(9, 5, 3), berlin);
    // The time goes in as UTC, 08:05:03, and has to come out as Berlin's 09:05:03, with zeros
    // filling each part to two digits.
    const std::optional<QUrl> url = NimbrellaSettings::feedbackMailURL(at.toUTC(), berlin, QStringLiteral("a@b.example"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url->path(), QStringLiteral("a@b.example"));
    EXPECT_EQ(QUrlQuery(*url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("[Nimbrella Feedback] 2025-03-02 09:05:03"));
    // Without an address there is no URL at all, rather than a mailto: with nobody in it.
    EXPECT_FALSE(NimbrellaSettings::feedbackMailURL(at, berlin, QString()));
}

TEST_F(DiagnosticsExport, SavesTheReportAloneOrWithAnAttachmentOfAtMostTwoMegabytes)
{
    settings.makeDiagnosticReport = [] { return std::optional<QString>(QStringLiteral("{\"report\": 1}\n")); };

    exportTo(dir + QStringLiteral("/plain.txt"));
    EXPECT_EQ(read(dir + QStringLiteral("/plain.txt")), QByteArray("{\"report\": 1}\n"));
    EXPECT_FALSE(SettingsSheet::attachedSheet(settings.window()));

    // The limit is decimal and inclusive: 2,000,000 bytes are attached, while the one byte more in
    // the next export is refused.
    const QByteArray exact(2000000, 'x');
    exportTo(dir + QStringLiteral("/with.txt"), writeFile(QStringLiteral("nimbrella-1.crash"), exact));
    EXPECT_TRUE(read(dir + QStringLiteral("/with.txt")).endsWith(" ---\n" + exact));

    exportTo(dir + QStringLiteral("/big.txt"), writeFile(QStringLiteral("nimbrella-2.crash"), exact + 'x'));
    // The destination had been chosen by then, yet a refused attachment stops the whole write: the
    // report is not saved without it.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/big.txt")));
    auto *error = sheet<QMessageBox>("diagnosticsErrorAlert");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->informativeText(), L("请选择不超过 2 MB 的 Nimbrella 系统报告。"));
    // The alert is a sheet as well and has to end before the next export, which does nothing while
    // one is attached.
    error->accept();

    // One byte long, so the size cannot be the reason: this file is refused for its name, where
    // the nimbrella-*.crash files above were taken.
    exportTo(dir + QStringLiteral("/other.txt"), writeFile(QStringLiteral("otherapp.crash"), "x"));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/other.txt")));
    ASSERT_TRUE(sheet<QMessageBox>("diagnosticsErrorAlert"));
    sheet<QMessageBox>("diagnosticsErrorAlert")->accept();
}

TEST_F(DiagnosticsExport, FailuresShowTheirAlertAndWriteNothing)
{
    // The report cannot be made.
    settings.makeDiagnosticReport = [] { return std::optional<QString>(); };
    // The save panel still appears here, as acceptPanel() would fail otherwise; the missing report
    // shows only after a destination is chosen.
    exportTo(dir + QStringLiteral("/none.txt"));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/none.txt")));
    auto *error = sheet<QMessageBox>("diagnosticsErrorAlert");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->informativeText(), L("请选择其他保存位置后重试。"));
    error->accept();
    QApplication::processEvents();

    // The destination's folder does not exist.
    settings.makeDiagnosticReport = [] { return std::optional<QString>(QStringLiteral("{}")); };
    // Called directly, past the sheets, with the returned future to wait on. The sheet() call
    // below then runs the events that bring up the alert.
    settings.writeDiagnostics(QStringLiteral("{}"), std::nullopt, dir + QStringLiteral("/missing/report.txt")).waitForFinished();
    error = sheet<QMessageBox>("diagnosticsErrorAlert");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->informativeText(), L("请选择其他保存位置后重试。"));
}

TEST_F(DiagnosticsExport, DoesNothingWithoutAReportOrWhileAnotherSheetIsUp)
{
    // makeDiagnosticReport is not set yet, so there is nothing to export and no alert opens.
    settings.exportDiagnostics();
    EXPECT_FALSE(SettingsSheet::attachedSheet(settings.window()));

    settings.makeDiagnosticReport = [] { return std::optional<QString>(QStringLiteral("{}")); };
    auto *other = new QDialog;
    ASSERT_TRUE(SettingsSheet::begin(settings.window(), other, {}));
    settings.exportDiagnostics();
    // The sheet that was there first stays, and the export is dropped rather than queued behind
    // it.
    EXPECT_EQ(SettingsSheet::attachedSheet(settings.window()), other);
    SettingsSheet::end(other, 0);
    QApplication::processEvents();

    // Cancel ends the alert with nothing after it.
    settings.exportDiagnostics();
    clickAlertButton(L("取消"));
    QApplication::processEvents();
    EXPECT_FALSE(SettingsSheet::attachedSheet(settings.window()));
}

TEST_F(DiagnosticsExport, FeedbackWithoutAMailClientNamesTheAddress)
{
    QList<QUrl> opened;
    // Records each URL and answers false, as if no program had taken it, which is what brings up
    // the alert.
    settings.openExternalURL = [&opened](const QUrl &url) {
        opened << url;
        return false;
    };
    settings.sendFeedback();
    auto *alert = sheet<QMessageBox>("feedbackAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), L("无法打开邮件客户端"));
    EXPECT_EQ(alert->informativeText(), L("你可以将反馈发送至 %@。", NimbrellaSettings::feedbackAddress()));
    // With an address the opener is tried once; without one it is never called and the alert
    // appears all the same.
    EXPECT_EQ(opened.size(), NimbrellaSettings::feedbackAddress().isEmpty() ? 0 : 1);
}

// The attachment panel has a short title, its message inside, and offers the
// crash records this system keeps.
TEST_F(DiagnosticsExport, AttachmentPanelOffersThisSystemsCrashRecords)
{
    settings.makeDiagnosticReport = [] { return std::optional<QString>(QStringLiteral("{}\n")); };
    settings.exportDiagnostics();
    clickAlertButton(L("附上系统报告…"));
    waitForCrashRecords();
    auto *panel = sheet<QFileDialog>("diagnosticsAttachmentPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), L("系统报告"));
    auto *message = panel->findChild<QLabel *>(QStringLiteral("diagnosticsAttachmentMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), L("请选择 Nimbrella 的系统报告。报告可能包含系统信息，请在分享前检查。"));
    EXPECT_EQ(panel->nameFilters(), QStringList{L("系统报告") + QStringLiteral(" (*.crash)")});
    // Cancel goes back to the export's choices, not out of the export.
    static_cast<QDialog *>(panel)->reject();
    QApplication::processEvents();
    auto *alert = sheet<QMessageBox>("diagnosticsExportAlert");
    ASSERT_TRUE(alert);
    // Rejecting the export's own alert ends the export, unlike rejecting a panel opened from it.
    alert->reject();
    QApplication::processEvents();
    EXPECT_FALSE(SettingsSheet::attachedSheet(settings.window()));
}

// systemd-coredump's records are offered as coredumpctl's text about them,
// with apport's files a button away.
TEST_F(DiagnosticsExport, OffersCoredumpRecordsAsText)
{
    settings.makeDiagnosticReport = [] { return std::optional<QString>(QStringLiteral("{}\n")); };
    // Takes the place of the fixture's coredumpctl, which has no records, for the length of this
    // test.
    FakeCoredumpctl tool;
    tool.answerList(R"([{"time":1797550711467715,"pid":4242,"uid":1000,"gid":1000,"sig":11,"corefile":"present",)"
                    R"("exe":"/usr/bin/nimbrella","size":81920}])");
    const QByteArray info = "           PID: 4242 (nimbrella)\n        Signal: 11 (SEGV)\n";
    tool.answerInfo(info);

    settings.exportDiagnostics();
    clickAlertButton(L("附上系统报告…"));
    waitForCrashRecords();
    auto *panel = sheet<QDialog>("diagnosticsCrashRecordPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), L("系统报告"));
    auto *records = panel->findChild<QListWidget *>(QStringLiteral("diagnosticsCrashRecords"));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->count(), 1);
    // The entry is made from the JSON above: the file name of exe, the pid, and signal 11 written
    // as SIGSEGV.
    EXPECT_TRUE(records->item(0)->text().contains(QStringLiteral("nimbrella (PID 4242, SIGSEGV)")));
    QPushButton *attach = nullptr;
    // The button is found by its translated label; attach stays null if there is none, which the
    // assertion below catches.
    for (QPushButton *button : panel->findChildren<QPushButton *>())
        if (button->text() == L("附上"))
            attach = button;
    ASSERT_TRUE(attach);
    // Nothing selects a record first: the only one in the list is attached as it stands.
    attach->click();
    QApplication::processEvents();
    acceptPanel("diagnosticsSavePanel", dir + QStringLiteral("/core.txt"));
    settings.diagnosticsWrite.waitForFinished();
    QApplication::processEvents();
    // The attachment is the text coredumpctl gave about the record, byte for byte, under the same
    // heading as a chosen file.
    EXPECT_EQ(read(dir + QStringLiteral("/core.txt")), "{}\n\n--- " + L("系统报告").toUtf8() + " ---\n" + info);
    EXPECT_FALSE(SettingsSheet::attachedSheet(settings.window()));

    // A record coredumpctl no longer describes: the attachment's alert, nothing written.
    tool.answerInfo("", 1);
    settings.exportDiagnostics();
    clickAlertButton(L("附上系统报告…"));
    waitForCrashRecords();
    // The list still offers the record, since only the answer about its details changed. The
    // failure therefore comes up after the save panel, not here.
    ASSERT_TRUE(sheet<QDialog>("diagnosticsCrashRecordPanel"));
    sheet<QDialog>("diagnosticsCrashRecordPanel")->accept();
    QApplication::processEvents();
    acceptPanel("diagnosticsSavePanel", dir + QStringLiteral("/gone.txt"));
    settings.diagnosticsWrite.waitForFinished();
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/gone.txt")));
    auto *error = sheet<QMessageBox>("diagnosticsErrorAlert");
    ASSERT_TRUE(error);
    error->accept();
    QApplication::processEvents();

    // apport's files through the panel.
    settings.exportDiagnostics();
    clickAlertButton(L("附上系统报告…"));
    waitForCrashRecords();
    panel = sheet<QDialog>("diagnosticsCrashRecordPanel");
    ASSERT_TRUE(panel);
    auto *chooseFile = panel->findChild<QPushButton *>(QStringLiteral("diagnosticsChooseFile"));
    ASSERT_TRUE(chooseFile);
    EXPECT_EQ(chooseFile->text(), L("选择文件…"));
    chooseFile->click();
    QApplication::processEvents();
    auto *files = sheet<QFileDialog>("diagnosticsAttachmentPanel");
    ASSERT_TRUE(files);
    // Leaves the file panel for the export's alert, not for the list of records it was opened
    // from.
    static_cast<QDialog *>(files)->reject();
    QApplication::processEvents();
    // Cancel in the list of records goes back to the export's choices too.
    ASSERT_TRUE(sheet<QMessageBox>("diagnosticsExportAlert"));
    // The alert is back, so the listing starts again from its button without another
    // exportDiagnostics().
    clickAlertButton(L("附上系统报告…"));
    waitForCrashRecords();
    // Looked up again because the earlier panel ended when the file panel took its place.
    panel = sheet<QDialog>("diagnosticsCrashRecordPanel");
    ASSERT_TRUE(panel);
    panel->reject();
    QApplication::processEvents();
    auto *alert = sheet<QMessageBox>("diagnosticsExportAlert");
    ASSERT_TRUE(alert);
    alert->reject();
    QApplication::processEvents();
}
