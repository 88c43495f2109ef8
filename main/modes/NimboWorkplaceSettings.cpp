/*
 * Shows whether the connected displays match a saved workplace, offers to save or update it, and
 * lists the saved ones with an icon button and a delete button each. State comes in through
 * `sync`, which rebuilds the rows only when something they show has changed. Clicks change nothing
 * here: they leave through `onSave`, `onDelete` and `onChangeIcon`, and new state appears with the
 * next `sync`. Each row's buttons carry the workplace's UUID as a text property, which the slots
 * read from `sender()`, so those slots work only when called by a signal.
 */
#include "main/modes/NimboWorkplaceSettings.h"

#include "main/modes/NimboModeRule.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSeparatorLine.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text format shows characters such as < and & as they are, where a label would otherwise
// guess at rich text. The label has no parent until a layout takes it in.
QLabel *plainLabel(const QString &text, int size)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(size));
    return label;
}

// Drawn in the palette's secondary colour as it is then, not as it was made.
void setSecondary(QLabel *label) { label->setForegroundRole(QPalette::PlaceholderText); }

} // namespace

// `m_profilesLayout` is built on `m_profilesList`, so the class must declare the list before the
// layout: members are initialised in declaration order.
NimboWorkplaceSettings::NimboWorkplaceSettings(QWidget *parent)
    : QWidget(parent)
    , m_status(plainLabel(QString(), 13))
    , m_summary(plainLabel(QString(), 12))
    , m_save(new QPushButton(L("保存为场景…")))
    , m_profilesList(new QWidget)
    , m_profilesLayout(new QVBoxLayout(m_profilesList))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // With an ignored width, a long status text doesn't force the page to be wider.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_summary->setWordWrap(true);
    setSecondary(m_summary);
    m_save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_save, &QPushButton::clicked, this, &NimboWorkplaceSettings::saveClicked);
    m_profilesLayout->setContentsMargins(0, 0, 0, 0);
    m_profilesLayout->setSpacing(6);
    m_profilesList->hide();
    layout->addWidget(m_status);
    layout->addWidget(m_summary);
    // The layout already puts 6 between neighbouring widgets, so adding 4 gives a gap of 10. The
    // same sum gives 12 further down.
    layout->addSpacing(10 - 6);
    layout->addWidget(m_save, 0, Qt::AlignLeft);
    layout->addSpacing(12 - 6);
    layout->addWidget(m_profilesList);
}

void NimboWorkplaceSettings::sync(const std::optional<NimboWorkplace> &matched, int displayCount, bool canSave,
                                  const QList<NimboWorkplace> &profiles, const QSet<QUuid> &styles, bool canDelete)
{
    // 1-3.
    m_status->setText(L("未匹配场景"));
    m_status->setVisible(!matched);
    // The count goes in twice: as a number for choosing the wording, and as text in the locale's
    // digits to be shown.
    m_summary->setText(matched ? Lcount("已匹配 %@ 台显示器。工作显示器、休息范围和样式会随场景恢复。", displayCount, {QLocale().toString(displayCount)})
                               : L("保存为「公司」或「家里」，接回同一组显示器时自动还原休息设置。"));
    m_save->setText(matched ? L("更新场景…") : L("保存为场景…"));
    m_save->setEnabled(canSave);
    // 4.
    QSet<QUuid> missing;
    // A workplace is marked when its default style or any display's style is gone from `styles`.
    // One deleted style is enough, even if the other displays' styles remain.
    for (const NimboWorkplace &w : profiles) {
        bool gone = w.defaultStyleID && !styles.contains(*w.defaultStyleID);
        for (const QUuid &style : w.assignments)
            gone = gone || !styles.contains(style);
        if (gone)
            missing.insert(w.id);
    }
    // 5.
    const std::optional<QUuid> matchedID = matched ? std::optional<QUuid>(matched->id) : std::nullopt;
    // Leaving early keeps the existing row widgets, and with them focus and hover, when `sync` is
    // called with the same state. `missing` is compared separately because deleting a style can
    // change it while `profiles` stays equal. The labels and the save button above are refreshed
    // on every call. `m_synced` makes the first call go through even if its values equal the
    // initial ones.
    if (m_synced && profiles == m_profiles && matchedID == m_matchedID && canDelete == m_canDelete
        && missing == m_profilesWithMissingStyles)
        return;
    // 6.
    m_synced = true;
    // Stored before the rows are built, since `makeRow` reads `m_canDelete`. `makeIconMenu` later
    // looks workplaces up in `m_profiles`.
    m_profiles = profiles;
    m_matchedID = matchedID;
    m_canDelete = canDelete;
    m_profilesWithMissingStyles = missing;
    // 7.
    while (QLayoutItem *item = m_profilesLayout->takeAt(0)) {
        // `takeAt` only detaches the layout item. The widget would stay a visible child of the
        // list, so both have to be deleted.
        delete item->widget();
        delete item;
    }
    m_profilesList->setVisible(!profiles.isEmpty());
    // 8.
    for (const NimboWorkplace &w : profiles) {
        auto *separator = new SettingsSeparatorLine;
        separator->setFixedHeight(3); // a frame's line and its margins
        separator->setObjectName(QStringLiteral("separator"));
        m_profilesLayout->addWidget(separator);
        // With no match, `matchedID` is empty and equals no id, so no row gets the badge.
        m_profilesLayout->addWidget(makeRow(w, matchedID == w.id, missing.contains(w.id)));
    }
}

// The layout alternates separators and rows, so the object name picks out the rows: two workplaces
// make four items and two results.
QList<QWidget *> NimboWorkplaceSettings::rows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_profilesLayout->count(); ++i)
        if (QWidget *w = m_profilesLayout->itemAt(i)->widget(); w && w->objectName() == QLatin1String("workplaceRow"))
            rows.append(w);
    return rows;
}

// Returns a row without a parent; the layout it is added to gives it one. `m_canDelete` governs
// the icon button as well as the delete button.
QWidget *NimboWorkplaceSettings::makeRow(const NimboWorkplace &workplace, bool matched, bool missingStyles)
{
    const QString id = NimboModeJson::uuidString(workplace.id);
    const NimboWorkplace::Icon icon = workplace.icon();
    auto *iconButton = new QToolButton;
    iconButton->setObjectName(QStringLiteral("icon"));
    iconButton->setProperty("identifier", id);
    iconButton->setIcon(SettingsSymbols::icon(NimboWorkplace::symbolName(icon)));
    iconButton->setProperty("symbol", NimboWorkplace::symbolName(icon));
    iconButton->setAutoRaise(true);
    iconButton->setFixedSize(24, 24);
    iconButton->setIconSize(QSize(16, 16));
    iconButton->setToolTip(L("更改场景图标"));
    iconButton->setAccessibleName(L("更改「%@」的图标", workplace.name));
    iconButton->setAccessibleDescription(NimboWorkplace::title(icon));
    iconButton->setEnabled(m_canDelete);
    connect(iconButton, &QToolButton::clicked, this, &NimboWorkplaceSettings::selectIcon);

    auto *titles = new QWidget;
    auto *titleStack = new QVBoxLayout(titles);
    titleStack->setContentsMargins(0, 0, 0, 0);
    titleStack->setSpacing(4);
    titleStack->addWidget(new SettingsElidedLabel(workplace.name, settingsFont(13, QFont::Medium)));
    if (missingStyles) {
        auto *detail = new SettingsElidedLabel(L("部分样式已删除，匹配时使用默认样式。"), settingsFont(12));
        detail->setObjectName(QStringLiteral("detail"));
        setSecondary(detail);
        titleStack->addWidget(detail);
    }

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("workplaceRow"));
    row->setProperty("identifier", id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(iconButton);
    layout->addSpacing(12 - 8);
    // The titles take all spare width, which pushes the badge and the delete button to the right
    // edge.
    layout->addWidget(titles, 1);
    if (matched) {
        QLabel *badge = plainLabel(L("当前匹配"), 12);
        badge->setObjectName(QStringLiteral("badge"));
        setSecondary(badge);
        layout->addWidget(badge);
    }
    auto *remove = new QPushButton(L("删除…"));
    remove->setObjectName(QStringLiteral("delete"));
    remove->setProperty("identifier", id);
    remove->setAccessibleName(L("删除「%@」？", workplace.name));
    remove->setEnabled(m_canDelete);
    connect(remove, &QPushButton::clicked, this, &NimboWorkplaceSettings::deleteClicked);
    layout->addWidget(remove);
    return row;
}

void NimboWorkplaceSettings::saveClicked()
{
    if (onSave)
        onSave();
}

// Does nothing when there is no sender or its property doesn't parse as a UUID.
void NimboWorkplaceSettings::deleteClicked()
{
    const QObject *button = sender();
    const auto id = button ? NimboModeJson::parseUUID(button->property("identifier").toString()) : std::nullopt;
    if (id && onDelete)
        onDelete(*id);
}

// Gives null when the workplace is no longer in the last synced list. The menu is a child of this
// widget, but the caller decides when to delete it sooner. Each action carries the workplace's
// UUID and the icon's raw text, the pair `changeIcon` unpacks.
QMenu *NimboWorkplaceSettings::makeIconMenu(const QUuid &id)
{
    const auto workplace = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const NimboWorkplace &w) { return w.id == id; });
    if (workplace == m_profiles.cend())
        return nullptr;
    auto *menu = new QMenu(L("更改场景图标"), this);
    for (NimboWorkplace::Icon icon : NimboWorkplace::allIcons()) {
        QAction *item = menu->addAction(SettingsSymbols::icon(NimboWorkplace::symbolName(icon)), NimboWorkplace::title(icon));
        item->setCheckable(true);
        // A workplace with no icon, or an unknown one, has `displays` checked.
        item->setChecked(icon == workplace->icon());
        item->setData(QVariantList{NimboModeJson::uuidString(id), NimboWorkplace::rawValue(icon)});
        connect(item, &QAction::triggered, this, &NimboWorkplaceSettings::changeIcon);
    }
    return menu;
}

void NimboWorkplaceSettings::selectIcon()
{
    auto *button = qobject_cast<QWidget *>(sender());
    const auto id = button ? NimboModeJson::parseUUID(button->property("identifier").toString()) : std::nullopt;
    if (!id)
        return;
    QMenu *menu = makeIconMenu(*id);
    if (!menu)
        return;
    // `popup` returns at once, so the menu has to outlive this function. It deletes itself on
    // closing; otherwise each click would leave another menu behind until this widget is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Reports the choice only if the action holds exactly two values and both the UUID and the icon
// text are recognised. Choosing the icon already in use is reported too.
void NimboWorkplaceSettings::changeIcon()
{
    const auto *item = qobject_cast<const QAction *>(sender());
    const QVariantList pair = item ? item->data().toList() : QVariantList{};
    if (pair.size() != 2)
        return;
    const auto id = NimboModeJson::parseUUID(pair.at(0).toString());
    const auto icon = NimboWorkplace::iconFromRaw(pair.at(1).toString());
    if (id && icon && onChangeIcon)
        onChangeIcon(*id, *icon);
}
