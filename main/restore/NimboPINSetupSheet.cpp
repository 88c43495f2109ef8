/*
 * Builds the sheet in which a PIN length is chosen and the PIN typed twice, and offers to save
 * once both entries agree. update() derives the Save button, the status line and the error mark
 * from the two fields. Typed digits reach it through the fields' onChange; setPin() makes no such
 * call, so changeLength() calls it itself. Saving goes through the opener's function, and a
 * successful save ends in cancelSheet() just as a cancel does.
 */
#include "main/restore/NimboPINSetupSheet.h"

#include "main/restore/NimboPINField.h"
#include "main/restore/ScreenReaderAlert.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QWidget *fieldRow(const QString &title, NimboPINField *field)
{
    auto *row = new QWidget;
    auto *stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    auto *label = new QLabel(title);
    QFont font = label->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setBuddy(field);
    stack->addWidget(label);
    // Left alignment keeps the field at its own size; stretched, the row of boxes would be centred
    // away from its title.
    stack->addWidget(field, 0, Qt::AlignLeft);
    return row;
}

} // namespace

NimboPINSetupSheet::NimboPINSetupSheet(int length, bool changing, Save save, QWidget *parent)
    : QDialog(parent), m_save(std::move(save))
{
    setWindowTitle(changing ? L("更改 PIN") : L("设置 PIN"));
    setFixedWidth(420);
    // 4 stays 4; everything else, 5 or 0 for example, becomes 6.
    const int initial = length == 4 ? 4 : 6;
    m_entry = new NimboPINField(initial, L("输入 PIN"), NimboPINField::Presentation::settings);
    m_confirmation = new NimboPINField(initial, L("再次输入 PIN"), NimboPINField::Presentation::settings);

    // Main column.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(8);
    auto *title = new QLabel(changing ? L("更改 PIN") : L("设置 PIN"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(19);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    QLabel *purpose = SettingsPageKit::secondaryLabel(L("恢复显示时使用，仅限数字。"), 12);
    purpose->setWordWrap(true);
    column->addWidget(purpose);
    column->addSpacing(15);

    // The length choice, a segmented control of two exclusive segments.
    auto *segments = new QWidget;
    segments->setAccessibleName(L("PIN 位数"));
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_choice = new QButtonGroup(this);
    m_choice->setExclusive(true);
    for (int i = 0; i < 2; ++i) {
        auto *segment = new QToolButton;
        segment->setText(L("%@ 位", {QString::number(i == 0 ? 4 : 6)}));
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        SettingsSegmentedControl::showSelection(segment);
        segmentRow->addWidget(segment);
        // The id is the index that changeLength() receives: 0 for 4 digits, 1 for 6.
        m_choice->addButton(segment, i);
    }
    m_choice->button(initial == 4 ? 0 : 1)->setChecked(true);
    connect(m_choice, &QButtonGroup::idClicked, this, &NimboPINSetupSheet::changeLength);

    auto *lengthRow = new QWidget;
    auto *lengthLayout = new QHBoxLayout(lengthRow);
    lengthLayout->setContentsMargins(0, 0, 0, 0);
    auto *lengthLabel = new QLabel(L("PIN 位数"));
    QFont rowFont = lengthLabel->font();
    rowFont.setPointSizeF(13);
    lengthLabel->setFont(rowFont);
    lengthLayout->addWidget(lengthLabel);
    lengthLayout->addStretch();
    lengthLayout->addWidget(segments);

    auto *card = new SettingsCard;
    card->setCornerRadius(9);
    card->stack()->setSpacing(12);
    card->stack()->setContentsMargins(14, 13, 14, 13);
    card->addArrangedView(lengthRow);
    card->addArrangedView(fieldRow(L("输入 PIN"), m_entry));
    card->addArrangedView(fieldRow(L("再次输入 PIN"), m_confirmation));
    column->addWidget(card);

    m_status = new QLabel;
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setMinimumHeight(17);
    QFont statusFont = m_status->font();
    statusFont.setPointSizeF(12);
    m_status->setFont(statusFont);
    column->addWidget(m_status);
    m_alert = new ScreenReaderAlert(this);
    column->addSpacing(10);
    column->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelButton = new QPushButton(L("取消"));
    // With auto-default on, a focused Cancel would itself take Return; off, the key goes to the
    // sheet, which saves if it can.
    m_cancelButton->setAutoDefault(false);
    m_saveButton = new QPushButton(L("保存 PIN"));
    m_saveButton->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, &NimboPINSetupSheet::cancelSheet);
    connect(m_saveButton, &QPushButton::clicked, this, &NimboPINSetupSheet::savePIN);
    // As tall as its rows need in the language's font (the taller lines of
    // Chinese, Japanese and Korean text), never shorter than 362.
    setFixedHeight(std::max(362, column->hasHeightForWidth() ? column->totalHeightForWidth(420)
                                                             : column->totalMinimumSize().height()));

    // Tab order: entry, confirmation, cancel, save, length, entry.
    setTabOrder(m_entry, m_confirmation);
    setTabOrder(m_confirmation, m_cancelButton);
    setTabOrder(m_cancelButton, m_saveButton);
    setTabOrder(m_saveButton, m_choice->button(0));
    setTabOrder(m_choice->button(0), m_choice->button(1));

    m_entry->onCancel = [this] { cancelSheet(); };
    m_confirmation->onCancel = [this] { cancelSheet(); };
    // The fourth of four digits moves focus on to the confirmation. If that already holds digits,
    // the user is correcting the entry and focus stays.
    m_entry->onChange = [this] {
        update();
        if (m_entry->pin().size() == m_entry->length() && m_confirmation->pin().isEmpty())
            m_confirmation->setFocus();
    };
    m_confirmation->onChange = [this] { update(); };
    update();
    m_entry->setFocus();
}

NimboPINSetupSheet::~NimboPINSetupSheet() = default;

QAbstractButton *NimboPINSetupSheet::lengthSegment(int index) const { return m_choice->button(index); }

int NimboPINSetupSheet::length() const { return m_entry->length(); }

void NimboPINSetupSheet::changeLength(int index)
{
    if (index != 0 && index != 1)
        return;
    const int length = index == 0 ? 4 : 6;
    // Digits typed for the old length are dropped, even when the chosen length is the current one.
    // setPin() does not call onChange, hence the update() at the end.
    for (NimboPINField *field : {m_entry, m_confirmation}) {
        field->setLength(length);
        field->setPin(QString());
    }
    // Needed when the call comes from code and not from a click. idClicked follows clicks only, so
    // this does not lead back here.
    m_choice->button(index)->setChecked(true);
    m_entry->setFocus();
    update();
}

// Hides QWidget::update(): on the sheet this recomputes state and is no repaint request.
void NimboPINSetupSheet::update()
{
    // With length 4, 1234 and 1235 are complete and conflict; 1234 and 123 are incomplete, which
    // shows no error and keeps Save off.
    const bool complete = m_entry->pin().size() == m_entry->length() && m_confirmation->pin().size() == m_confirmation->length();
    const bool match = complete && m_entry->pin() == m_confirmation->pin();
    const bool conflict = complete && !match;
    m_saveButton->setEnabled(match);
    // Return saves only while saving is possible.
    m_saveButton->setDefault(match);
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, m_entry->errorColor());
    m_status->setPalette(palette);
    const QString mismatch = conflict ? L("两次输入的 PIN 不一致。") : QString();
    // Has to come before setShowsError(): the mark still tells the former state, so a mismatch
    // that stands is spoken once and not at each update.
    if (conflict && !m_confirmation->showsError())
        m_alert->say(mismatch);
    m_confirmation->setShowsError(conflict);
    m_confirmation->setStatus(mismatch);
    m_status->setText(mismatch);
}

void NimboPINSetupSheet::savePIN()
{
    if (!m_saveButton->isEnabled())
        return;
    // Without a save function the attempt counts as failed. On failure both entries stay, so the
    // user can try again.
    if (m_save && m_save(m_entry->pin(), m_entry->length())) {
        // Success also ends with Rejected, so the dialog's result does not tell whether a PIN was
        // saved; the save function does.
        cancelSheet();
        return;
    }
    m_status->setText(L("无法保存 PIN，请重试。"));
    m_alert->say(m_status->text());
}

void NimboPINSetupSheet::cancelSheet()
{
    // Emptied before closing, so the hidden sheet does not keep the digits in its fields.
    m_entry->setPin(QString());
    m_confirmation->setPin(QString());
    // If SettingsSheet::end() answers false, the dialog closes itself.
    if (!SettingsSheet::end(this, QDialog::Rejected))
        reject();
}

void NimboPINSetupSheet::keyPressEvent(QKeyEvent *event)
{
    // Reached when focus is outside the fields, which take Escape themselves. QDialog would only
    // reject and leave the digits in the fields.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelSheet();
        return;
    }
    // The fields pass Return up to here; while Save is disabled it goes on to QDialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_saveButton->isEnabled()) {
        savePIN();
        return;
    }
    QDialog::keyPressEvent(event);
}
