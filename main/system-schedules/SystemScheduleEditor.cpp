/*
 * Hosts one rule form in a dialog panel and wires its save and close callbacks to the sheet.
 * Saving hands the rule to onSave first and ends the sheet only when that returns normally; a
 * NimboSystemFailure becomes text returned to the form. Both paths fall back to the dialog's own
 * accept or reject when SettingsSheet::end returns false.
 */
#include "main/system-schedules/SystemScheduleEditor.h"

#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/system-schedules/ImportedMorvitRuleEditor.h"
#include "main/system-schedules/NimboSystemScheduleError.h"

#include <QDialog>
#include <QVBoxLayout>

SystemScheduleEditor::SystemScheduleEditor(const NimboSystemRule &rule, bool isNew, Clock &clock, Permissions permissions,
                                           QObject *parent)
    : QObject(parent)
{
    m_panel = new QDialog;
    m_panel->resize(468, 420);
    const QString title = isNew ? L("创建系统计划") : L("编辑系统计划");
    m_panel->setWindowTitle(title);
    // The callbacks are handed to the form, which lives under the panel and may outlive this
    // editor, so they hold a guarded pointer instead of a bare this.
    QPointer<SystemScheduleEditor> self(this);
    // The save wrapper: a failure keeps the sheet open with its text.
    const auto save = [self](const NimboSystemRule &edited) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        if (self->onSave) {
            try {
                self->onSave(edited);
            } catch (const NimboSystemFailure &e) {
                return e.description();
            }
        }
        if (self->m_panel && !SettingsSheet::end(self->m_panel, QDialog::Accepted))
            self->m_panel->accept();
        return std::nullopt;
    };
    const auto close = [self] {
        if (self && self->m_panel && !SettingsSheet::end(self->m_panel, QDialog::Rejected))
            self->m_panel->reject();
    };
    m_form = new ImportedMorvitRuleEditor(rule, title, save, close, clock, std::move(permissions), m_panel);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
}

SystemScheduleEditor::~SystemScheduleEditor()
{
    // The sheet normally owns and ends its panel; one never shown goes here.
    if (m_panel && !SettingsSheet::parentWindow(m_panel))
        delete m_panel.data();
}
