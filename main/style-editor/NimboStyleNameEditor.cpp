/*
 * Asks for a name in a small dialog that can run as a sheet or on its own. Both ways of saving,
 * the Return key and the button, meet in saveName, and closing goes through SettingsSheet first.
 * The response code, 1 for save and 0 for cancel, decides in present whether the completion is
 * called.
 */
#include "main/style-editor/NimboStyleNameEditor.h"

#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

NimboStyleNameEditor::NimboStyleNameEditor(const QString &currentName, QWidget *parent)
    : QDialog(parent), m_nameField(new QLineEdit(currentName)), m_saveButton(new QPushButton(L("保存")))
{
    setWindowTitle(L("重命名样式"));
    auto *header = new QLabel(L("重命名样式"));
    header->setFont(settingsFont(14, QFont::DemiBold));
    m_nameField->setPlaceholderText(L("样式名称"));
    m_nameField->setAccessibleName(L("样式名称"));
    auto *cancel = new QPushButton(L("取消"));
    // Keeps Cancel from becoming the button that Return presses.
    cancel->setAutoDefault(false);
    m_saveButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    layout->addWidget(header);
    layout->addWidget(m_nameField);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setFixedWidth(332);
    connect(m_nameField, &QLineEdit::textChanged, this, [this] { m_saveButton->setEnabled(!name().isEmpty()); });
    connect(m_nameField, &QLineEdit::returnPressed, this, &NimboStyleNameEditor::saveName);
    connect(m_saveButton, &QPushButton::clicked, this, &NimboStyleNameEditor::saveName);
    connect(cancel, &QPushButton::clicked, this, &NimboStyleNameEditor::cancelName);
    // The field got its text before textChanged was connected, so the button's first state has to
    // be set by hand.
    m_saveButton->setEnabled(!name().isEmpty());
    m_nameField->setFocus();
}

// A name of spaces alone comes out empty, which disables the save button.
QString NimboStyleNameEditor::name() const { return m_nameField->text().trimmed(); }

// Checks the name again because returnPressed arrives even while the button is disabled.
void NimboStyleNameEditor::saveName()
{
    if (name().isEmpty())
        return;
    // When no sheet was ended, the dialog closes itself with the same code.
    if (!SettingsSheet::end(this, 1))
        done(1);
}

void NimboStyleNameEditor::cancelName()
{
    if (!SettingsSheet::end(this, 0))
        done(0);
}

NimboStyleNameEditor *NimboStyleNameEditor::present(QWidget *window, const QString &currentName,
                                                    std::function<void(const QString &)> completion)
{
    auto *editor = new NimboStyleNameEditor(currentName);
    // The callback runs later and reads the name from the editor, so it holds a guarded pointer
    // that turns null if the editor is destroyed first.
    QPointer<NimboStyleNameEditor> guard(editor);
    if (!SettingsSheet::begin(window, editor, [guard, completion](int response) {
            if (response == 1 && guard && completion)
                completion(guard->name());
        })) {
        // If the sheet could not begin, the parentless editor is still owned here; the caller gets
        // null and the completion is not called.
        delete editor;
        return nullptr;
    }
    return editor;
}
