/*
 * Builds the style pane, which has two pages, the style library and the connected displays, shown
 * one at a time inside m_content. There is no partial update: refresh() throws the page away and
 * builds it again from the library and the state handed in by the owner. User actions change the
 * library or call one of the owner's callbacks, and the sync methods store what the owner sends,
 * each returning early when nothing differs. Sections handed in by the owner outlive the pages, so
 * they must be moved out before a page is deleted.
 */
#include "main/style-editor/NimboDisplayStyleSettings.h"

#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboDisplaySettingsRow.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/style-editor/NimboOnboardingCanvas.h"
#include "main/style-editor/StyleRows.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/settings/SettingsAccessibility.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A short label that keeps its natural width.
QLabel *shortLabel(const QString &text, bool detail)
{
    QLabel *label = detail ? SettingsPageKit::secondaryLabel(text, 12) : new QLabel(text);
    // Shows the text literally, so characters that look like markup are not interpreted.
    label->setTextFormat(Qt::PlainText);
    if (!detail)
        label->setFont(settingsFont(13, QFont::Medium));
    return label;
}

QPushButton *pullDown(const QString &title, const QString &accessibleName)
{
    auto *button = new QPushButton(title);
    // The menu is a child of its button and goes with it when the page is rebuilt.
    button->setMenu(new QMenu(button));
    // With no name given, assistive tools read the button's visible title.
    if (!accessibleName.isEmpty())
        button->setAccessibleName(accessibleName);
    return button;
}

} // namespace

NimboDisplayStyleSettings::NimboDisplayStyleSettings(
    NimboDisplayStyleLibrary &library, const Displays &displays,
    std::function<void(const NimboDisplayStyle &, const std::optional<QString> &, bool)> onPreview, Clock &clock,
    UserDefaults &defaults, QWidget *parent)
    : QWidget(parent), m_library(library), m_onPreview(std::move(onPreview)), m_clock(clock), m_defaults(defaults),
      m_displays(displays), m_content(new QWidget)
{
    setObjectName(QStringLiteral("NimboDisplayStyleSettings"));
    // Puts m_content in place under the section bar before the first page is built into it.
    section()->install(m_content, this);
    // This first build runs before the owner can assign members such as displayScopeSection or
    // onExitMeetingForPreview. A page shows them from the next rebuild on.
    refresh();
}

NimboDisplayStyleSettings::~NimboDisplayStyleSettings()
{
    // The editor has no parent, so nothing else would free it if the pane goes while the sheet is
    // open. Deleting null does nothing.
    delete m_editor.data();
    // A handed-in section that no page ever showed is not among the children.
    for (QWidget *kept : {displayScopeSection.data(), workplaceSection.data()})
        if (kept && !isAncestorOf(kept))
            delete kept;
}

// Call this before deleting a page's widgets. Once a handed-in section has been placed on a page,
// deleting that page would delete the section too, while the owner still holds on to it.
void NimboDisplayStyleSettings::keepHandedInSections()
{
    // They outlive each page built around them: the owner keeps syncing them.
    for (QWidget *kept : {displayScopeSection.data(), workplaceSection.data()})
        if (kept && kept->parentWidget() != this) {
            // The section stays explicitly hidden from here on, so it doesn't appear loose on the
            // pane. refresh() has to show it again when it is part of the new page.
            kept->hide();
            kept->setParent(this);
        }
}

// ---- Owner operations ---------------------------------------------------------------------------

SettingsSubsectionBar *NimboDisplayStyleSettings::section()
{
    // Created on first use, since the constructor and the sync methods all go through here.
    // makeLibraryActions() must not call section() itself: m_section is still null while the bar's
    // arguments are evaluated, so that would recurse without end.
    if (!m_section) {
        QPointer<NimboDisplayStyleSettings> self(this);
        m_section = new SettingsSubsectionBar({L("样式库"), L("显示器")}, L("屏幕遮罩"), makeLibraryActions(false),
                                              makeLibraryActions(true), [self](int) {
                                                  if (self)
                                                      self->changeSection();
                                              });
    }
    return m_section;
}

// Runs when the user picks the other page. The old page is deleted at once, so refresh() finds no
// scroll area to take an offset from, and the new page starts at the top.
void NimboDisplayStyleSettings::changeSection()
{
    // The pickers go with the old page; refresh must not ask them for focus.
    m_participationCheckboxes.clear();
    m_numberPickers.clear();
    m_stylePickers.clear();
    keepHandedInSections();
    for (QWidget *child : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    refresh();
}

// Rebuilds the visible page and keeps its scroll offset and the focus of a style picker. The order
// matters: focus and offset are read from the old widgets, the picker maps are cleared, and the
// handed-in sections are rescued before the old page goes.
void NimboDisplayStyleSettings::refresh()
{
    // 1.
    const bool library = section()->selectedIndex() == 0;
    // The library's action buttons belong to the first page only. The bar is laid out again just
    // when that changes.
    if (section()->showsTrailingAccessory != library) {
        section()->showsTrailingAccessory = library;
        section()->updateAccessoryLayout();
    }
    // 2.
    std::optional<QString> focused;
    // Remembers the display key and not the picker, because the picker is about to be replaced. If
    // that display is gone from the new page, the focus is not restored.
    for (auto it = m_stylePickers.cbegin(); it != m_stylePickers.cend(); ++it)
        if (it.value()->hasFocus())
            focused = it.key();
    // 3.
    m_participationCheckboxes.clear();
    // The maps hold raw pointers to widgets of the old page. An entry left behind would be used by
    // later lookups after its widget is destroyed.
    m_numberPickers.clear();
    m_stylePickers.clear();
    // 4, 5.
    int offset = 0;
    auto *old = m_content->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    if (old)
        offset = old->verticalScrollBar()->value();
    keepHandedInSections();
    // A rebuild can start inside a signal of a widget on this page, such as a style picker calling
    // assignStyle(), so the widgets are freed later and not under their own handler. Taking away
    // the parent at once keeps the next search of m_content from finding the old scroll area.
    for (QWidget *child : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater(), child->hide(), child->setParent(nullptr);
    auto *scroll = new QScrollArea;
    SettingsAccessibility::leaveFocusToControls(scroll);
    // 6.
    const QList<QWidget *> rows = library ? libraryRows() : displayRows();
    // 7.
    SettingsPageKit::installSettingsSections(rows, scroll);
    // Undoes the hide() in keepHandedInSections(). The library page doesn't contain these
    // sections, so there they stay hidden under the pane.
    for (QWidget *kept : {displayScopeSection.data(), workplaceSection.data()})
        if (kept && rows.contains(kept))
            kept->show();
    // The layout is made once and reused by later rebuilds. Old pages leave it when they lose
    // their parent.
    if (!m_content->layout()) {
        auto *fill = new QVBoxLayout(m_content);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    m_content->layout()->addWidget(scroll);
    // 8.
    if (offset > 0) {
        // A scroll bar clamps its value to its range, and a scroll area that hasn't been laid out
        // has almost none. Without these two steps a saved offset of, say, 300 could end up as 0.
        m_content->layout()->activate();
        scroll->widget()->adjustSize();
        scroll->verticalScrollBar()->setValue(offset);
    }
    // 9.
    if (focused && m_stylePickers.contains(*focused))
        m_stylePickers[*focused]->setFocus();
}

void NimboDisplayStyleSettings::updateDisplays(const Displays &displays)
{
    // A rebuild replaces each widget on the page, which would close an open menu, so an unchanged
    // list must not cause one.
    if (displays == m_displays)
        return;
    m_displays = displays;
    refresh();
}

void NimboDisplayStyleSettings::syncPreviewAvailability(const std::optional<QString> &unavailableReason)
{
    if (unavailableReason == m_previewUnavailableReason)
        return;
    m_previewUnavailableReason = unavailableReason;
    // An editor that is already open has its own copy of the reason, so it is told as well; the
    // field must be set before its sync call.
    if (m_editor) {
        m_editor->previewUnavailableReason = unavailableReason;
        m_editor->syncPreviewAvailability();
    }
    // Needed on either page, since both have preview buttons and the notice.
    refresh();
}

void NimboDisplayStyleSettings::syncDisplayNumbers(const QMap<QString, int> &numbers,
                                                   const QMap<QString, QString> &shortcuts, bool editable,
                                                   bool shortcutsWork)
{
    if (numbers == m_displayNumbers && shortcuts == m_displayShortcuts && editable == m_editsDisplayNumbers
        && shortcutsWork == m_displayShortcutsWork)
        return;
    m_displayNumbers = numbers;
    m_displayShortcuts = shortcuts;
    m_displayShortcutsWork = shortcutsWork;
    m_editsDisplayNumbers = editable;
    // Only the displays page shows numbers and shortcuts. With the library in front the values are
    // just stored, and changeSection() builds the other page from them later.
    if (section()->selectedIndex() == 1)
        refresh();
}

void NimboDisplayStyleSettings::syncDisplayScope(const QMap<QString, DisplayParticipation> &participation,
                                                 bool editable, const std::optional<QString> &hint,
                                                 const std::optional<QString> &focusing)
{
    // An unchanged state also leaves the focus alone, even if `focusing` is set.
    if (participation == m_displayParticipation && editable == m_editsDisplayParticipation && hint == m_displayScopeHint)
        return;
    m_displayParticipation = participation;
    m_editsDisplayParticipation = editable;
    m_displayScopeHint = hint;
    if (section()->selectedIndex() != 1)
        return;
    // refresh() restores the focus of style pickers only, so a checkbox the user has just used
    // would lose it. The owner names its display in `focusing` to get the focus back to the new
    // checkbox.
    refresh();
    if (focusing && m_participationCheckboxes.contains(*focusing))
        m_participationCheckboxes[*focusing]->setFocus();
}

// ---- Row builders --------------------------------------------------------------------------------

std::optional<NimboDisplayStyle> NimboDisplayStyleSettings::style(const std::optional<QUuid> &id) const
{
    // Gives a copy of the stored style, so callers can edit it freely and the library changes only
    // through save(). A missing id and an unknown one both give nullopt.
    if (!id)
        return std::nullopt;
    for (const NimboDisplayStyle &style : m_library.styles())
        if (style.id == *id)
            return style;
    return std::nullopt;
}

// The display's own style, or nullopt when it has none or when the assigned style is no longer in
// the library. Callers then fall back to the default style, so go through this method and don't
// read assignments() directly for that purpose.
std::optional<QUuid> NimboDisplayStyleSettings::liveAssignment(const QString &displayKey) const
{
    const auto it = m_library.assignments().constFind(displayKey);
    if (it == m_library.assignments().cend() || !style(*it))
        return std::nullopt;
    return *it;
}

QPushButton *NimboDisplayStyleSettings::button(const QString &title, bool isPreview)
{
    auto *button = new QPushButton(title);
    // In a dialog an auto-default button can be pressed by Return while another control has the
    // focus; this prevents it.
    button->setAutoDefault(false);
    if (isPreview) {
        // While previews are unavailable the button is disabled and its tooltip gives the reason.
        // Callers therefore set their own tooltip only when there is no reason.
        button->setEnabled(!m_previewUnavailableReason);
        button->setToolTip(m_previewUnavailableReason.value_or(QString()));
    }
    return button;
}

QWidget *NimboDisplayStyleSettings::card(const QList<QWidget *> &rows) const
{
    return SettingsPageKit::card(rows, 12, false);
}

QWidget *NimboDisplayStyleSettings::previewTile(const NimboDisplayStyle &style, int width) const
{
    // Keeps the 16:9 shape of a screen: a width of 96 gives a height of 54, and 76 gives 42.75,
    // rounded to 43.
    const int height = qRound(width * 9.0 / 16);
    auto *canvas = new NimboOnboardingCanvas(m_clock, m_defaults, false, true);
    canvas->resize(width, height);
    canvas->setBackground(style.background, style.appearance);
    canvas->setOverlays(style.text, style.clock);
    canvas->setFixedSize(width, height);
    canvas->setAccessibleName(QString());
    return canvas;
}

// Returns null while previews are available, and both pages then leave the row out.
QWidget *NimboDisplayStyleSettings::previewAvailabilityNotice()
{
    if (!m_previewUnavailableReason)
        return nullptr;
    QList<QWidget *> views{wrappingStyleDetail(*m_previewUnavailableReason)};
    // The meeting case is recognised by its text, so the owner has to pass exactly this localized
    // string. Any other reason is shown without the exit button.
    if (onExitMeetingForPreview && *m_previewUnavailableReason == L("请先结束会议模式再开始休息或预览。")) {
        QPushButton *exit = button(L("退出会议模式"), false);
        QPointer<NimboDisplayStyleSettings> self(this);
        connect(exit, &QPushButton::clicked, this, [self] {
            if (self && self->onExitMeetingForPreview)
                self->onExitMeetingForPreview();
        });
        exit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        views.append(exit);
    }
    QWidget *row = SettingsPageKit::hStack(views, 10);
    // The text takes the spare width and wraps within it, while the button keeps its size. The
    // cast relies on hStack() using a QHBoxLayout.
    static_cast<QHBoxLayout *>(row->layout())->setStretch(0, 1);
    return card({row});
}

// Builds the bar's actions in two forms, both made once when the bar is created. The wide form has
// three buttons; the compact one keeps the create button and puts import and the presets into a
// single menu.
QWidget *NimboDisplayStyleSettings::makeLibraryActions(bool compact)
{
    QPointer<NimboDisplayStyleSettings> self(this);
    // 1.
    QPushButton *create = button(L("创建样式…"), false);
    create->setIcon(SettingsSymbols::icon(QStringLiteral("plus")));
    connect(create, &QPushButton::clicked, this, [self] {
        if (self)
            self->newStyle();
    });
    // 2.
    QPushButton *more = pullDown(compact ? L("更多") : L("从预设创建样式…"), QString());
    // In the wide form the button's own menu lists the presets. The compact form redirects this
    // pointer to a submenu, so the loop at the end serves both.
    QMenu *presets = more->menu();
    auto chooseFile = [self] {
        if (self)
            self->chooseStyleFile();
    };
    QList<QWidget *> stack;
    if (!compact) {
        // 3.
        QPushButton *import = button(L("导入样式…"), false);
        connect(import, &QPushButton::clicked, this, chooseFile);
        stack = {import, more, create};
    } else {
        // 4.
        more->menu()->addAction(L("导入样式…"), this, chooseFile);
        presets = more->menu()->addMenu(L("从预设创建样式…"));
        stack = {more, create};
    }
    // 5.
    const QList<NimboDisplayStyle> list = NimboDisplayStyleLibrary::presetStyles();
    // Each entry carries the preset's position in the list, which createFromPreset() uses to look
    // the preset up again.
    for (int i = 0; i < list.size(); ++i)
        presets->addAction(list[i].name, this, [self, i] {
            if (self)
                self->createFromPreset(i);
        });
    return SettingsPageKit::hStack(stack, 8);
}

// Joins what is known about a style with " · ". A default style followed by two connected displays
// A and B, and assigned to one absent display, lists its background kind, the default mark, the
// count 2 with "A, B", and the count 1 for the absent one.
QString NimboDisplayStyleSettings::libraryDetail(const NimboDisplayStyle &style) const
{
    QStringList parts{title(style.background)};
    bool added = false;
    if (m_library.defaultStyleID() == style.id) {
        parts.append(L("默认样式"));
        added = true;
    }
    QStringList names;
    QSet<QString> connected;
    for (const auto &[key, name] : m_displays) {
        connected.insert(key);
        // A display counts if the style is assigned to it, or if it has no live assignment and
        // this is the default. An empty assignment never equals an id, so the two cases don't
        // overlap.
        const std::optional<QUuid> assignment = liveAssignment(key);
        if (assignment == style.id || (!assignment && m_library.defaultStyleID() == style.id))
            names.append(name);
    }
    if (!names.isEmpty()) {
        parts.append(Lcount("%@ 台显示器 · %@", names.size(), {QString::number(names.size()), names.join(QStringLiteral(", "))}));
        added = true;
    }
    // Absent displays are counted by explicit assignment only. Those that merely follow the
    // default leave no entry in the library and can't be known here.
    int absent = 0;
    for (auto it = m_library.assignments().cbegin(); it != m_library.assignments().cend(); ++it)
        if (it.value() == style.id && !connected.contains(it.key()))
            ++absent;
    if (absent > 0) {
        parts.append(Lcount("%@ 台显示器未连接", absent, {QString::number(absent)}));
        added = true;
    }
    // Shown only when the style is neither the default nor used by a connected or absent display.
    if (!added)
        parts.append(L("未分配"));
    return parts.join(QStringLiteral(" · "));
}

QList<QWidget *> NimboDisplayStyleSettings::libraryRows()
{
    QPointer<NimboDisplayStyleSettings> self(this);
    QList<QWidget *> rows;
    // 1.
    if (QWidget *notice = previewAvailabilityNotice())
        rows.append(notice);
    // 2.
    QPushButton *change = pullDown(L("更改…"), L("更改默认样式…"));
    // With no styles the menu would be empty, so the button is disabled.
    change->setEnabled(!m_library.styles().isEmpty());
    for (const NimboDisplayStyle &item : m_library.styles()) {
        // Captures the id and not the item, because the loop variable refers into the library's
        // list and the action may run long after that list has changed.
        QAction *action = change->menu()->addAction(item.name, this, [self, id = item.id] {
            if (self)
                self->changeDefault(id);
        });
        action->setCheckable(true);
        action->setChecked(m_library.defaultStyleID() == item.id);
    }
    QWidget *defaultRow = nullptr;
    if (const std::optional<NimboDisplayStyle> current = style(m_library.defaultStyleID())) {
        // The handlers receive the id as text and turn it back into a QUuid, which ignores case
        // and missing braces.
        const QString id = current->id.toString(QUuid::WithoutBraces).toUpper();
        QPushButton *preview = button(L("预览"), true);
        preview->setAccessibleName(L("全屏预览") + QLatin1Char(' ') + current->name);
        if (!m_previewUnavailableReason)
            preview->setToolTip(L("全屏预览"));
        connect(preview, &QPushButton::clicked, this, [self, id] {
            if (self)
                self->previewStyle(id);
        });
        QPushButton *edit = button(L("编辑默认样式…"), false);
        connect(edit, &QPushButton::clicked, this, [self, id] {
            if (self)
                self->editStyle(id);
        });
        defaultRow = styleRow(current->name, title(current->background), previewTile(*current, 96),
                              {preview, change, edit});
    } else {
        defaultRow = styleRow(L("未分配"), std::nullopt, nullptr, {change});
    }
    // Titled as the library's section below it is.
    auto *title = new QLabel(L("默认样式"));
    // From here on `title` is this label and hides the title() method that names a background, so
    // calls to that method have to stay above.
    title->setFont(settingsFont(14, QFont::DemiBold));
    auto *block = new QWidget;
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(7);
    blockLayout->addWidget(title);
    blockLayout->addWidget(card({defaultRow}));
    rows.append(block);
    // 3.
    QList<QList<QWidget *>> cards;
    for (const NimboDisplayStyle &item : m_library.styles())
        cards.append(styleLibraryRows(item));
    // An empty library still gets one card, with a line saying that no style is saved yet.
    if (cards.isEmpty())
        cards.append({styleLabel(L("还没有保存的样式。"), true)});
    rows.append(SettingsPageKit::settingsGroup(L("样式库"), cards, true));
    return rows;
}

// Gives the two rows of one style's card: the name with its tile and buttons, and the line on
// where it is used. The handlers keep only the id, so each click works on the style as stored by
// then, or does nothing if it is gone.
QList<QWidget *> NimboDisplayStyleSettings::styleLibraryRows(const NimboDisplayStyle &item)
{
    QPointer<NimboDisplayStyleSettings> self(this);
    const QString id = item.id.toString(QUuid::WithoutBraces).toUpper();
    QPushButton *preview = button(L("预览"), true);
    preview->setAccessibleName(L("全屏预览") + QLatin1Char(' ') + item.name);
    if (!m_previewUnavailableReason)
        preview->setToolTip(L("全屏预览"));
    connect(preview, &QPushButton::clicked, this, [self, id] {
        if (self)
            self->previewStyle(id);
    });
    QPushButton *edit = button(L("编辑"), false);
    edit->setAccessibleName(L("编辑 %@", {item.name}));
    connect(edit, &QPushButton::clicked, this, [self, id] {
        if (self)
            self->editStyle(id);
    });
    QPushButton *more = pullDown(L("更多"), L("%@ 的更多操作", {item.name}));
    QMenu *menu = more->menu();
    const QUuid uuid = item.id;
    menu->addAction(L("重命名…"), this, [self, uuid] {
        if (self)
            self->renameStyle(uuid);
    });
    menu->addAction(L("复制样式"), this, [self, uuid] {
        if (self)
            self->duplicateStyle(uuid);
    });
    menu->addAction(L("导出样式…"), this, [self, uuid] {
        if (self)
            self->exportStyle(uuid);
    });
    // With a single style there is nowhere to move it, so the entries are left out altogether.
    if (m_library.styles().size() > 1) {
        menu->addSeparator();
        const std::pair<const char *, NimboDisplayStyleLibrary::Move> moves[] = {
            {"移到顶部", NimboDisplayStyleLibrary::Move::top},
            {"向上移", NimboDisplayStyleLibrary::Move::up},
            {"向下移", NimboDisplayStyleLibrary::Move::down}};
        for (const auto &[key, move] : moves) {
            QAction *action = menu->addAction(L(key), this, [self, uuid, move] {
                if (self)
                    self->moveStyle(uuid, int(move));
            });
            // Asks the same question as moveStyle(), so an entry for an impossible move, such as
            // up for the first style, is greyed out.
            action->setEnabled(m_library.moveIndices(uuid, move).has_value());
        }
    }
    menu->addSeparator();
    menu->addAction(L("删除…"), this, [self, uuid] {
        if (self)
            self->deleteStyle(uuid);
    });
    return {styleRow(item.name, std::nullopt, previewTile(item, 96), {preview, edit, more}),
            wrappingStyleDetail(libraryDetail(item))};
}

// Entry 0 is the fallback and carries no id; its data is therefore invalid, and displayRows()
// reads that as "no assignment".
QComboBox *NimboDisplayStyleSettings::stylePicker(const QString &fallback, const std::optional<QUuid> &selected)
{
    auto *picker = new QComboBox;
    picker->addItem(fallback);
    for (const NimboDisplayStyle &item : m_library.styles())
        picker->addItem(item.name, item.id);
    int index = 0;
    // Starts at 1 to pass over the fallback. If `selected` is empty or not in the library, the
    // fallback stays chosen.
    for (int i = 1; i < picker->count(); ++i)
        if (selected && picker->itemData(i).toUuid() == *selected)
            index = i;
    picker->setCurrentIndex(index);
    return picker;
}

// Builds the displays page. It passes over the displays twice: first to create the number pickers
// and find the widest, then to build the rows, because each row needs that common width to line up
// with the headings.
QList<QWidget *> NimboDisplayStyleSettings::displayRows()
{
    QPointer<NimboDisplayStyleSettings> self(this);
    QList<QWidget *> rows;
    // 1, 2.
    if (displayScopeSection)
        rows.append(displayScopeSection);
    if (workplaceSection)
        rows.append(workplaceSection);
    // 3.
    if (QWidget *notice = previewAvailabilityNotice())
        rows.append(notice);
    // 5.
    if (m_displays.isEmpty()) {
        // The owner's sections and the notice come before this point, so they stay reachable even
        // with no display connected.
        rows.append(card({styleLabel(L("没有检测到在线显示器"), true)}));
        return rows;
    }
    // 4.
    if (m_displayScopeHint)
        rows.append(wrappingStyleDetail(*m_displayScopeHint));
    // With a single display there is nothing to tell apart, so the pickers, their heading and the
    // closing hint are all left out.
    const bool numbered = m_displays.size() >= 2;
    // The column heading sets the least width of the number pickers: a longer
    // translation ("Shortcut Number") is not cut to the width of "Number 1".
    QLabel *numberHeading = numbered ? shortLabel(L("快捷键编号"), true) : nullptr;
    int numberWidth = numberHeading ? numberHeading->sizeHint().width() : 0;
    if (numbered) {
        for (const auto &[key, name] : m_displays) {
            auto *picker = new QComboBox;
            picker->setAccessibleName(L("%@ 的编号", {name}));
            const auto number = m_displayNumbers.constFind(key);
            // The "unnumbered" entry exists only for a display without a number, and it is
            // disabled: it shows the state but can't be chosen, so a number can be changed here
            // but not taken away.
            if (number == m_displayNumbers.cend()) {
                picker->addItem(L("未编号"), 0);
                // The combo box's standard model keeps an item's flags under this role, and a
                // value of 0 clears them all, including the enabled one.
                picker->setItemData(0, 0, Qt::UserRole - 1); // disabled item
            }
            for (int n = 1; n <= 9; ++n)
                picker->addItem(L("编号 %@", {QString::number(n)}), n);
            // Looks up by number and not by row, as the extra entry shifts the rows: number 3 is
            // at index 2 without it. A number outside 1 to 9 isn't found and leaves the picker
            // blank.
            picker->setCurrentIndex(picker->findData(number == m_displayNumbers.cend() ? 0 : *number));
            picker->setEnabled(m_editsDisplayNumbers);
            // `activated` fires only for a choice by the user, so setting the index from code, as
            // changeDisplayNumber() does after a failure, doesn't report a change.
            connect(picker, &QComboBox::activated, this, [self, key, picker](int) {
                if (self)
                    self->changeDisplayNumber(key, picker->currentData().toInt());
            });
            m_numberPickers.insert(key, picker);
            numberWidth = std::max(numberWidth, picker->sizeHint().width());
        }
    }
    auto *stack = new QWidget;
    auto *stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(12);
    QWidget *header = nullptr;
    for (const auto &[key, name] : m_displays) {
        // 1.
        const std::optional<QUuid> assignment = liveAssignment(key);
        // Empty when the display has no live assignment and no default style is set. The row then
        // shows a tile made from the current settings.
        const std::optional<QUuid> effective = assignment ? assignment : m_library.defaultStyleID();
        const std::optional<NimboDisplayStyle> shown = style(effective);
        // 2.
        QComboBox *picker = stylePicker(L("默认样式"), assignment);
        picker->setAccessibleName(L("%@ 的样式", {name}));
        picker->setFixedWidth(160);
        // The picker has a fixed width that can cut off a long name, so the tooltip gives it in
        // full. For a display that follows the default it names the style really in use.
        picker->setToolTip(shown ? shown->name : QString());
        connect(picker, &QComboBox::activated, this, [self, key, picker](int) {
            if (!self)
                return;
            const QVariant data = picker->currentData();
            // The fallback entry has no data and becomes nullopt, which puts the display back on
            // the default style.
            self->assignStyle(key, data.isValid() ? std::optional(data.toUuid()) : std::nullopt);
        });
        m_stylePickers.insert(key, picker);
        // 3.
        QPushButton *preview = button(L("预览"), true);
        preview->setAccessibleName(L("在 %@ 上全屏预览", {name}));
        if (!m_previewUnavailableReason)
            preview->setToolTip(preview->accessibleName());
        connect(preview, &QPushButton::clicked, this, [self, key] {
            if (self)
                self->previewDisplay(key);
        });
        // 4.
        QPushButton *more = pullDown(L("更多"), L("%@ 的更多操作", {name}));
        more->menu()->addAction(L("复制并分配…"), this, [self, key] {
            if (self)
                self->duplicateForDisplay(key);
        });
        // 5.
        QList<QWidget *> status;
        if (m_editsDisplayParticipation) {
            auto *box = new QCheckBox(L("参与休息"));
            // Checked only for a display recorded as included. One with no record, or one marked
            // as a work display, appears unchecked.
            box->setChecked(m_displayParticipation.value(key, DisplayParticipation::excluded)
                                == DisplayParticipation::included
                            && m_displayParticipation.contains(key));
            box->setAccessibleName(L("%@ 是否参与休息", {name}));
            connect(box, &QCheckBox::clicked, this, [self, key](bool on) {
                if (self)
                    self->changeParticipation(key, on);
            });
            m_participationCheckboxes.insert(key, box);
            // When participation can't be edited, the same place holds a plain label instead, and
            // nothing at all for a display with no record.
            status.append(box);
        } else if (m_displayParticipation.contains(key)) {
            switch (m_displayParticipation[key]) {
            case DisplayParticipation::included: status.append(shortLabel(L("参与休息"), true)); break;
            case DisplayParticipation::excluded: status.append(shortLabel(L("不参与休息"), true)); break;
            case DisplayParticipation::work: status.append(shortLabel(L("工作显示器"), true)); break;
            }
        }
        if (m_displayShortcuts.contains(key)) {
            QLabel *keys = shortLabel(m_displayShortcuts[key], true);
            status.append(keys);
            // Where the desktop takes no global shortcut, none looks as if it
            // worked: the keys are struck through and say so.
            if (!m_displayShortcutsWork) {
                keys->setEnabled(false);
                QFont struck = keys->font();
                struck.setStrikeOut(true);
                keys->setFont(struck);
                status.append(shortLabel(L("快捷键不可用"), true));
            }
        }
        // 6.
        auto *nameBlock = new QWidget;
        auto *nameLayout = new QVBoxLayout(nameBlock);
        nameLayout->setContentsMargins(0, 0, 0, 0);
        nameLayout->setSpacing(4);
        nameLayout->addWidget(styleLabel(name));
        if (!status.isEmpty()) {
            QWidget *statusRow = SettingsPageKit::hStack(status, 8);
            // Takes up the spare width, so the status items stay together under the name.
            static_cast<QHBoxLayout *>(statusRow->layout())->addStretch(1);
            nameLayout->addWidget(statusRow);
        }
        // 7, 8.
        QWidget *tile = previewTile(shown ? *shown : m_library.makeStyle(L("当前设置")), 76);
        QWidget *identity = SettingsPageKit::hStack({tile, nameBlock}, 12);
        static_cast<QHBoxLayout *>(identity->layout())->setStretch(1, 1);
        // 9 - 11.
        QList<QWidget *> assign;
        // Null when only one display is connected, since no number pickers were made.
        if (QComboBox *number = m_numberPickers.value(key)) {
            number->setFixedWidth(numberWidth);
            assign.append(number);
        }
        assign.append(picker);
        QWidget *actions = SettingsPageKit::hStack({preview, more}, 10);
        QWidget *controls = SettingsPageKit::hStack({SettingsPageKit::hStack(assign, 10), actions}, 10);
        // 12.
        if (!header) {
            QList<QWidget *> columns{shortLabel(L("显示器"), false)};
            auto *gap = new QWidget;
            gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            columns.append(gap);
            if (numberHeading) {
                numberHeading->setFixedWidth(numberWidth);
                columns.append(numberHeading);
            }
            QLabel *styleHeading = shortLabel(L("岚帷样式"), true);
            styleHeading->setFixedWidth(160);
            columns.append(styleHeading);
            auto *actionSpace = new QWidget;
            actionSpace->setFixedWidth(actions->sizeHint().width());
            columns.append(actionSpace);
            header = SettingsPageKit::hStack(columns, 10);
            header->layout()->setContentsMargins(14, 0, 14, 0);
            stackLayout->addWidget(header);
            stackLayout->addSpacing(-4);
        }
        // 13, 14.
        stackLayout->addWidget(card({new NimboDisplaySettingsRow(identity, controls)}));
    }
    if (numbered)
        stackLayout->addWidget(wrappingStyleDetail(L("编号决定默认数字快捷键。选择已使用的编号会交换位置。")));
    rows.append(stack);
    return rows;
}

// ---- Display actions -----------------------------------------------------------------------------

void NimboDisplayStyleSettings::assignStyle(const QString &displayKey, const std::optional<QUuid> &id)
{
    // Nullopt removes the display's own style. The rebuild then shows the new tile and replaces
    // the picker that sent the change.
    m_library.assign(id, displayKey);
    refresh();
}

void NimboDisplayStyleSettings::changeDefault(const QUuid &id)
{
    m_library.setDefault(id);
    // Displays that follow the default show its name and tile too, so the whole page is rebuilt.
    refresh();
}

void NimboDisplayStyleSettings::changeDisplayNumber(const QString &displayKey, int number)
{
    // 1.
    if (displayKey.isEmpty() || number <= 0)
        return;
    // 2.
    std::optional<QString> failure;
    // A returned text means the change was refused; nullopt means it was accepted, and so does the
    // absence of a handler. Nothing is stored here: m_displayNumbers changes only through
    // syncDisplayNumbers().
    if (onDisplayNumberChange)
        failure = onDisplayNumberChange(displayKey, number);
    // 3.
    if (failure) {
        // Puts the picker back to the number still in force. A display without one falls back to
        // 0, the data of its "unnumbered" entry.
        if (QComboBox *picker = m_numberPickers.value(displayKey)) {
            const int index = picker->findData(m_displayNumbers.value(displayKey, 0));
            if (index >= 0)
                picker->setCurrentIndex(index);
        }
        // If another sheet is up, the refusal shows only as the picker jumping back.
        if (canBeginSheet()) {
            auto *alert = new QMessageBox(QMessageBox::Warning, QString(), *failure, QMessageBox::NoButton);
            alert->addButton(L("好"), QMessageBox::AcceptRole);
            SettingsSheet::begin(window(), alert, [](int) {});
        }
        return;
    }
    // 4.
    if (QComboBox *picker = m_numberPickers.value(displayKey))
        picker->setFocus();
}

void NimboDisplayStyleSettings::changeParticipation(const QString &displayKey, bool included)
{
    // Only reports the wish. The recorded state changes when the owner answers with
    // syncDisplayScope().
    if (!m_editsDisplayParticipation || displayKey.isEmpty())
        return;
    if (onDisplayParticipationChange)
        onDisplayParticipationChange(displayKey, included);
}

// Previews on one display what its row shows: its own style, else the default, else the current
// settings. It must follow the same order as displayRows(), or the preview would differ from the
// tile.
void NimboDisplayStyleSettings::previewDisplay(const QString &displayKey)
{
    if (displayKey.isEmpty())
        return;
    const std::optional<QUuid> assignment = liveAssignment(displayKey);
    const std::optional<NimboDisplayStyle> shown = style(assignment ? assignment : m_library.defaultStyleID());
    m_onPreview(shown ? *shown : m_library.makeStyle(L("当前设置")), displayKey, false);
}

void NimboDisplayStyleSettings::previewStyle(const QString &identifier)
{
    const QUuid id(identifier);
    // Text that isn't a valid id parses to the null id and is ignored.
    if (id.isNull())
        return;
    // Passes no display key, unlike previewDisplay(), as the style is not being shown for one
    // display in particular.
    if (const std::optional<NimboDisplayStyle> found = style(id))
        m_onPreview(*found, std::nullopt, false);
}

// Checked before opening any sheet. A widget with no parent is its own window(), so the second
// test refuses while the pane isn't yet inside a real window; the last allows one sheet per window
// at a time.
bool NimboDisplayStyleSettings::canBeginSheet() const
{
    return window() && window() != this && !SettingsSheet::attachedSheet(window());
}
