/*
 * Lets the user choose whether styles are picked at random, and from which ones. The current
 * choice is held in randomAppearance, and syncRandomAppearance writes it to the widgets. A user's
 * change goes through changeRandomAppearance, which edits a copy, syncs it and reports it to the
 * window's callback. A sync also works before rows() has built the rows; rows() then applies the
 * stored value.
 */
#include "main/settings/NimboRandomAppearanceOptions.h"

#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/shell/Localization.h"
#include "main/styles/StyleEnumerations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Title on the left and control pushed to the right by the stretch. The row is returned without a
// parent, so the caller has to place it.
QWidget *randomRow(const QString &title, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(title);
    label->setFont(settingsFont(13));
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    SettingsAccessibility::labelControl(label, control);
    return row;
}

} // namespace

NimboRandomAppearanceOptions::NimboRandomAppearanceOptions(NimbrellaSettings &settings)
    : QObject(&settings), randomAppearanceSwitch(new NimboSwitch), randomAppearanceScope(new QComboBox),
      m_settings(settings)
{
    randomAppearanceSwitch->setAccessibleName(L("随机选择样式"));
    randomAppearanceScope->setFont(settingsFont(13));
    randomAppearanceScope->addItems({L("所有可用样式"), L("自选样式")});
    randomAppearanceScope->setAccessibleName(L("随机范围"));
    // A box's index is later cast to NimboStyle, so the enumerators must run from 0 without gaps
    // in the order of allCases.
    for (NimboStyle kind : NimboEnum::allCases<NimboStyle>()) {
        auto *box = new QCheckBox(title(kind));
        box->setFont(settingsFont(12));
        // Passes the box along so that one handler can tell the controls apart. clicked is not
        // emitted by setChecked, so a sync does not come back here as a change.
        connect(box, &QCheckBox::clicked, this, [this, box] { changeRandomAppearance(box); });
        randomStyleButtons << box;
    }
    connect(randomAppearanceSwitch, &NimboSwitch::clicked, this,
            [this] { changeRandomAppearance(randomAppearanceSwitch); });
    connect(randomAppearanceScope, &QComboBox::activated, this, [this] { changeRandomAppearance(randomAppearanceScope); });
}

QList<QWidget *> NimboRandomAppearanceOptions::rows()
{
    if (!m_rows.isEmpty())
        return m_rows;
    // 3. Two lines of check boxes.
    auto *kinds = new QWidget;
    auto *column = new QVBoxLayout(kinds);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    // Half-open index ranges: boxes 0 to 2 on the first line, 3 and 4 on the second. They are
    // fixed, so a further style needs a wider range to appear, and fewer than five boxes would
    // break at().
    for (const auto &[from, to] : {std::pair{0, 3}, std::pair{3, 5}}) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        for (int i = from; i < to; ++i)
            line->addWidget(randomStyleButtons.at(i));
        line->addStretch(1);
        column->addLayout(line);
    }
    randomScopeRow = randomRow(L("随机范围"), randomAppearanceScope);
    randomStylesRow = randomRow(L("参与随机"), kinds);
    randomAppearanceHint = SettingsPageKit::wrappingHint();
    m_rows = {randomRow(L("随机选择样式"), randomAppearanceSwitch), randomScopeRow, randomStylesRow, randomAppearanceHint};
    // An earlier sync stopped before the row visibility, the boxes and the hint; this catches up
    // with the value it stored.
    syncRandomAppearance(randomAppearance);
    return m_rows;
}

void NimboRandomAppearanceOptions::syncRandomAppearance(const NimboRandomAppearance &value)
{
    // 1.
    randomAppearance = value;
    randomAppearanceSwitch->setChecked(value.enabled);
    randomAppearanceScope->setCurrentIndex(value.usesAllStyles ? 0 : 1);
    // The switch and the scope exist from construction, but the scope and style rows and the hint
    // are made in rows(), so their pointers must not be used before that.
    if (m_rows.isEmpty())
        return;
    // 2.
    randomScopeRow->setVisible(value.enabled);
    randomAppearanceHint->setVisible(value.enabled);
    randomStylesRow->setVisible(value.enabled && !value.usesAllStyles);
    // 3.
    const bool hasMedia = m_settings.hasConfiguredRestMedia;
    for (int tag = 0; tag < randomStyleButtons.size(); ++tag) {
        QCheckBox *box = randomStyleButtons.at(tag);
        const NimboStyle kind = NimboStyle(tag);
        // The media style can only be used once rest media is configured; the other styles always
        // can.
        const bool usable = kind != NimboStyle::media || hasMedia;
        box->setEnabled(usable);
        // An unusable style shows as unchecked but stays in selectedStyles, so its tick returns
        // with the next sync after media is added.
        box->setChecked(usable && value.selectedStyles.contains(kind));
        box->setToolTip(usable ? QString() : L("添加媒体后可参与随机"));
    }
    // 4.
    randomAppearanceHint->setText(value.pool(hasMedia).isEmpty()
                                      ? L("所选样式暂不可用，下次休息将使用备用样式。")
                                      : L("每次开始休息抽取一次。本次休息期间，所有屏幕使用同一个样式。"));
}

void NimboRandomAppearanceOptions::changeRandomAppearance(const QObject *sender)
{
    // Works on a copy, so a refused change leaves the stored value as it was.
    NimboRandomAppearance changed = randomAppearance;
    if (sender == randomAppearanceSwitch) {
        // 1.
        changed.enabled = randomAppearanceSwitch->isChecked();
    } else if (sender == randomAppearanceScope) {
        // 2.
        changed.usesAllStyles = randomAppearanceScope->currentIndex() == 0;
    } else {
        // 3.
        const auto *box = qobject_cast<const QCheckBox *>(sender);
        // A sender that is no known check box gives -1 and is ignored.
        const int tag = int(randomStyleButtons.indexOf(const_cast<QCheckBox *>(box)));
        if (!box || tag < 0)
            return;
        if (box->isChecked())
            changed.selectedStyles.insert(NimboStyle(tag));
        else
            changed.selectedStyles.remove(NimboStyle(tag));
        // Refuses to clear the last usable style. If only one usable style is ticked and the user
        // unticks it, the pool is empty and syncing the old value ticks the box again. The message
        // is set after that sync, which would otherwise overwrite it with the usual hint.
        if (changed.pool(m_settings.hasConfiguredRestMedia).isEmpty()) {
            syncRandomAppearance(randomAppearance);
            randomAppearanceHint->setText(L("请至少保留一个可用样式。"));
            return;
        }
    }
    // 4.
    syncRandomAppearance(changed);
    // Reported last, when the stored value and the widgets already agree with the change.
    if (m_settings.onRandomAppearanceChange)
        m_settings.onRandomAppearanceChange(changed);
}
