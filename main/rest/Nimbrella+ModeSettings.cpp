// Custom modes in the settings window: the Modes page, previewing a mode,
// and creating, editing, moving and deleting modes with what refers to them.
#include "main/Nimbrella.h"

#include "main/rest/NimboModeSettingsState.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Matches the width before the title in a row: the 24 px icon column from modeIcon plus the 12 px
// spacing from styleRow. Details and dividers indented by it line up with titles, so the three
// numbers have to change together.
constexpr int kDetailInset = 36;

// Plain text format matters because mode, style and display names pass through here: markup in a
// name shows as typed instead of being rendered. Secondary labels get their font size from the
// kit's factory, the others from settingsFont.
QLabel *pageLabel(const QString &text, int size, bool secondary, bool wraps = true)
{
    QLabel *label = secondary ? SettingsPageKit::secondaryLabel(text, size) : new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    if (!secondary)
        label->setFont(settingsFont(size));
    return label;
}

QLabel *modeIcon(const QIcon &image)
{
    auto *view = new QLabel;
    // The fixed column is wider than the 15 px image, so titles start at the same x whatever the
    // icon's shape.
    view->setFixedWidth(24);
    view->setAlignment(Qt::AlignCenter);
    // Asks for the pixmap at the widget's pixel ratio; at a ratio of 2 the 15 px icon is drawn
    // from 30 device pixels and stays sharp.
    view->setPixmap(image.pixmap(QSize(15, 15), view->devicePixelRatioF()));
    return view;
}

// Returns a list rather than a pointer so that callers can put it straight in front of a row's
// other controls. An inactive mode yields an empty list, which adds no widget and no gap.
QList<QWidget *> activeBadge(bool active)
{
    if (!active)
        return {};
    QLabel *badge = SettingsPageKit::secondaryLabel(L("当前模式"), 12);
    QFont font = badge->font();
    font.setWeight(QFont::Medium);
    badge->setFont(font);
    badge->setObjectName(QStringLiteral("activeModeBadge"));
    return {badge};
}

// A row: icon, title (and detail), then the controls at the trailing edge.
QWidget *styleRow(const QString &title, const std::optional<QString> &detail, QWidget *leading,
                  const QList<QWidget *> &controls)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    // A null leading widget is allowed: the placeholder row for an empty list of modes has no
    // icon, and its title then starts at the left edge.
    if (leading)
        line->addWidget(leading);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    QLabel *titleLabel = pageLabel(title, 13, false, false);
    titleLabel->setObjectName(QStringLiteral("modeRowTitle"));
    text->addWidget(titleLabel);
    if (detail)
        text->addWidget(pageLabel(*detail, 11, true));
    // The stretch of 1 gives the text all spare width, which is what pushes the controls to the
    // trailing edge.
    line->addLayout(text, 1);
    for (QWidget *control : controls)
        line->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// Puts a divider between neighbours but none after the last row: three rows come back as row,
// divider, row, divider, row. An empty list stays empty and a single row gets no divider.
QList<QWidget *> separatedRows(const QList<QWidget *> &rows)
{
    QList<QWidget *> result;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        result << rows.at(i);
        if (i + 1 == rows.size())
            break;
        // The divider sits in a container because the left inset is a layout margin; the line then
        // begins under the titles and runs to the right edge.
        auto *container = new QWidget;
        auto *layout = new QHBoxLayout(container);
        layout->setContentsMargins(kDetailInset, 0, 0, 0);
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setFixedHeight(1);
        divider->setForegroundRole(QPalette::Mid);
        layout->addWidget(divider);
        result << container;
    }
    return result;
}

QWidget *modeCard(const QList<QWidget *> &rows)
{
    SettingsCard *card = SettingsPageKit::card(separatedRows(rows), 8, false);
    card->stack()->setContentsMargins(14, 13, 14, 13);
    return card;
}

} // namespace

// ---- The Modes page --------------------------------------------------------------------------

void Nimbrella::syncModeSettings(const std::optional<QList<NimboRestScene>> &scenes)
{
    // Without a settings object there is no page to fill, so callers may call this at any time.
    // What follows first gathers everything into one state value, compares it with the last one,
    // and builds widgets only on a difference.
    if (!m_settings)
        return;
    // 1-6.
    NimboModeSettingsState state;
    // A caller that already holds the list can pass it in; otherwise the saved modes are used.
    state.scenes = scenes.value_or(NimboRestScene::load(defaults));
    const QList<NimboDisplay> displays = orderedDisplays();
    state.canEdit = canChangeDisplayStyle();
    // Creating needs at least one display on top of the right to edit, because the editor is
    // filled from the connected displays.
    state.canCreate = state.canEdit && !displays.isEmpty();
    state.styleNames = styleNames();
    for (const NimboDisplay &display : displays)
        state.displays.append({display.identifier, displayName(display, displays)});
    switch (operationMode) {
    case OperationMode::daily: state.activeMode = QStringLiteral("daily"); break;
    case OperationMode::meeting: state.activeMode = QStringLiteral("meeting"); break;
    case OperationMode::blackScreen: state.activeMode = QStringLiteral("black_screen"); break;
    }
    if (activeRestScene)
        state.activeScene = activeRestScene->id;
    // The set of modes with a runnable entry script becomes part of the state, so switching a
    // script on or off counts as a change and redraws the page.
    for (const NimboRestScene &scene : std::as_const(state.scenes))
        if (NimboModeScript::load(scene.id, defaults).willRun())
            state.modesWithEntryScript.insert(scene.id);
    // The specific reason from settingsPreviewUnavailableReason wins. The general text is the
    // fallback when displays are covered, settings may not open, or the system, session or
    // displays are not awake and active.
    if (const std::optional<QString> reason = settingsPreviewUnavailableReason())
        state.previewUnavailableReason = *reason;
    else if (mode != NimboMode::clear || !covers.isEmpty() || !canOpenSettings() || !systemAwake || !playerSessionActive
             || !playerDisplaysAwake)
        state.previewUnavailableReason = L("当前无法预览模式画面。");
    // 7.
    if (modeSettingsState && *modeSettingsState == state)
        return;
    // Remembered before the widgets are built. The next call compares against this copy, so an
    // equal state returns early and leaves buttons, open menus and tooltips on the page untouched.
    modeSettingsState = std::make_shared<NimboModeSettingsState>(state);

    QPointer<Nimbrella> self(this);
    // Built-in block.
    struct BuiltIn
    {
        QString raw, title, detail, toolTip, symbol;
    };
    // The raw names have to equal the strings put in state.activeMode by the switch above, since
    // the badge is chosen by comparing the two. They also end up in the row's object name, for
    // example builtInMode.meeting.
    const QList<BuiltIn> builtIns{
        {QStringLiteral("daily"), L("日常模式"), L("日常模式 · 遵循提醒设置、定时休息、模式切换规则"), QString(),
         QStringLiteral("sun.max")},
        {QStringLiteral("meeting"), L("会议模式"), L("会议模式 · 暂停所有提醒、定时休息、模式切换规则"),
         L("会议中暂停提醒、定时休息、系统计划和模式切换规则。退出后会补发待处理的单次浮窗和遮罩提醒。"),
         QStringLiteral("rectangle.on.rectangle")},
        {QStringLiteral("black_screen"), L("黑屏模式"), L("全屏纯黑 · 暂停所有提醒、定时休息、模式切换规则"),
         L("所有屏幕显示纯黑。系统计划照常执行，Nimbrella 不显示提前提醒或执行通知。请手动恢复显示。"),
         QStringLiteral("rectangle.fill")}};
    QList<QWidget *> builtInRows;
    for (const BuiltIn &builtIn : builtIns) {
        QWidget *row = styleRow(builtIn.title, builtIn.detail, modeIcon(SettingsSymbols::icon(builtIn.symbol)),
                                activeBadge(!state.activeScene && state.activeMode == builtIn.raw));
        row->setToolTip(builtIn.toolTip);
        row->setObjectName(QStringLiteral("builtInMode.") + builtIn.raw);
        builtInRows << row;
    }
    QLabel *builtInTitle = pageLabel(L("内建模式"), 14, false, false);
    builtInTitle->setFont(settingsFont(14, QFont::DemiBold));
    auto *builtInBlock = new QWidget;
    auto *builtInStack = new QVBoxLayout(builtInBlock);
    builtInStack->setContentsMargins(0, 0, 0, 0);
    builtInStack->setSpacing(7);
    builtInStack->addWidget(builtInTitle);
    builtInStack->addWidget(modeCard(builtInRows));

    // Custom block.
    QList<QWidget *> customRows;
    const int n = int(state.scenes.size());
    for (int i = 0; i < n; ++i) {
        const NimboRestScene &scene = state.scenes.at(i);
        // The click handlers capture this copy of the id, not the scene: the reference points into
        // a local state that is gone when a button is pressed. Handlers look the mode up again by
        // id.
        const QUuid id = scene.id;
        const QString uuid = NimboRestScene::uuidString(id);
        // 1. Preview.
        auto *preview = new QPushButton(L("预览"));
        preview->setObjectName(QStringLiteral("modePreview"));
        preview->setProperty("modeID", uuid);
        preview->setAccessibleName(L("预览模式画面") + QLatin1Char(' ') + scene.name);
        std::optional<QString> reason;
        // Reasons go from the mode itself to the surroundings: no rest picture at all, then a
        // deleted style or no connected display, and last the reason shared by all modes. The
        // first one found becomes the tooltip.
        if (scene.usesRestStyles()) {
            if (const auto problem = restSceneProblem(scene))
                reason = problem->second;
            else
                reason = state.previewUnavailableReason;
        } else {
            reason = L("此模式没有休息画面。");
        }
        preview->setToolTip(reason.value_or(QString()));
        // The button is enabled exactly when no reason was found, so a disabled preview has an
        // explanation in its tooltip.
        preview->setEnabled(!reason);
        // Capturing the raw button pointer is fine here, because the button is the sender of the
        // signal and exists while its own click is handled.
        connect(preview, &QPushButton::clicked, this, [self, id, preview] {
            if (self)
                self->previewModeFromSettings(id, preview);
        });
        // 2. Edit.
        auto *edit = new QPushButton(L("编辑…"));
        edit->setObjectName(QStringLiteral("modeEdit"));
        edit->setProperty("modeID", uuid);
        edit->setAccessibleName(L("编辑模式…") + QLatin1Char(' ') + scene.name);
        edit->setEnabled(state.canEdit);
        connect(edit, &QPushButton::clicked, this, [self, id] {
            // The editor runs modally: after the click has been handled.
            QMetaObject::invokeMethod(self, [self, id] { if (self) self->editModeFromSettings(id); }, Qt::QueuedConnection);
        });
        // 3. More.
        // A push button with a menu leaves room for its arrow beside the text.
        auto *more = new QPushButton(L("更多"));
        more->setObjectName(QStringLiteral("modeMore"));
        more->setAccessibleName(L("更多") + QLatin1Char(' ') + scene.name);
        auto *menu = new QMenu(more);
        QAction *up = menu->addAction(L("向上移"));
        // The item data doubles as the command: -1 and 1 are offsets for moveRestScene, and 0,
        // which would be no move, stands for deletion. A new menu entry needs a value outside
        // these three.
        up->setData(-1);
        // The first mode cannot go up and the last cannot go down; with a single mode both entries
        // are disabled. moveRestScene checks the range again, since the list may change while the
        // page is shown.
        up->setEnabled(i > 0);
        QAction *down = menu->addAction(L("向下移"));
        down->setData(1);
        down->setEnabled(i + 1 < n);
        QAction *remove = menu->addAction(L("删除模式…"));
        remove->setData(0);
        connect(menu, &QMenu::triggered, this, [self, id](QAction *item) {
            const int offset = item->data().toInt();
            // Queued so that the move or deletion runs after the menu's triggered signal has
            // returned, not inside it. The controller is checked again at that later point.
            QMetaObject::invokeMethod(
                self,
                [self, id, offset] {
                    if (!self)
                        return;
                    if (offset == 0)
                        self->deleteRestScene(id);
                    else
                        self->moveRestScene(id, offset);
                },
                Qt::QueuedConnection);
        });
        more->setMenu(menu);
        more->setEnabled(state.canEdit);
        // 4. Header.
        QList<QWidget *> controls = activeBadge(state.activeScene == id);
        controls << preview << edit << more;
        QWidget *header = styleRow(scene.name, std::nullopt, modeIcon(NimboRestScene::image(scene.icon(), false)), controls);
        // 5-8. Details.
        auto *details = new QWidget;
        auto *detailStack = new QVBoxLayout(details);
        detailStack->setContentsMargins(kDetailInset, 0, 0, 0);
        detailStack->setSpacing(4);
        // A policy that pauses nothing and keeps nothing awake gives an empty list; the line then
        // says that everything runs as configured instead of being blank.
        const QStringList behaviour = modeBehaviorDetails(scene.policy());
        QLabel *behaviourLine = pageLabel(behaviour.isEmpty() ? L("提醒、定时休息和系统计划按设置运行")
                                                              : behaviour.join(QStringLiteral(" · ")),
                                          12, true);
        behaviourLine->setObjectName(QStringLiteral("modeBehaviour"));
        detailStack->addWidget(behaviourLine);
        detailStack->addSpacing(4);
        if (state.modesWithEntryScript.contains(id)) {
            QLabel *script = pageLabel(L("进入模式时运行脚本"), 12, true);
            script->setObjectName(QStringLiteral("modeScript"));
            detailStack->addWidget(script);
        }
        // The full list of displays goes along with the one to be named, the same way the state's
        // own display names are made above.
        auto nameOf = [this, &displays](const NimboDisplay &display) { return displayName(display, displays); };
        const QList<ModeDisplayDetail> lines = modeDisplayDetails(scene, displays, state.styleNames, nameOf);
        for (const ModeDisplayDetail &detail : lines) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("modeDisplayLine"));
            auto *layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            QLabel *name = pageLabel(detail.name, 12, true);
            // A fixed name column lets the style texts of all lines begin at the same x, and long
            // names wrap inside it.
            name->setFixedWidth(180);
            layout->addWidget(name, 0, Qt::AlignTop);
            layout->addWidget(pageLabel(detail.style, 12, false), 1, Qt::AlignTop);
            detailStack->addWidget(line);
        }
        // Disconnected displays of the mode are listed as well, so this text appears when nothing
        // is connected and the mode has no saved displays either.
        if (lines.isEmpty())
            detailStack->addWidget(pageLabel(L("没有检测到在线显示器"), 12, true));
        // 9.
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("customMode.") + uuid);
        auto *rowStack = new QVBoxLayout(row);
        rowStack->setContentsMargins(0, 0, 0, 0);
        rowStack->setSpacing(3);
        rowStack->addWidget(header);
        rowStack->addWidget(details);
        customRows << row;
    }
    // Keeps the card from being empty; the row has neither icon nor controls.
    if (customRows.isEmpty())
        customRows << styleRow(L("还没有自定义模式"), std::nullopt, nullptr, {});
    auto *create = new QPushButton(L("创建模式…"));
    create->setObjectName(QStringLiteral("modeCreate"));
    // Follows canCreate, not canEdit: with no display connected, existing modes can still be
    // edited but new ones cannot be started.
    create->setEnabled(state.canCreate);
    connect(create, &QPushButton::clicked, this, [self] {
        QMetaObject::invokeMethod(self, [self] { if (self) self->createRestScene(); }, Qt::QueuedConnection);
    });
    QWidget *customBlock = SettingsPageKit::settingsSection(L("自定义模式"), modeCard(customRows), create, true);
    SettingsPageKit::installSettingsSections({builtInBlock, customBlock}, m_settings->modesPage);
}

// Lists the connected displays first, in the order given, then the mode's saved displays that are
// not connected. A connected display the mode does not know still gets a line, with the text for
// continuing to show content.
QList<Nimbrella::ModeDisplayDetail> Nimbrella::modeDisplayDetails(const NimboRestScene &scene,
                                                                  const QList<NimboDisplay> &connected,
                                                                  const QHash<QUuid, QString> &styleNames,
                                                                  const std::function<QString(const NimboDisplay &)> &displayName)
{
    // Index of saved entries by display id. The first entry wins if an id occurs twice, the same
    // choice the editor makes when it looks up a saved style.
    QHash<QString, NimboRestScene::Display> entries;
    for (const NimboRestScene::Display &entry : scene.displays)
        if (!entries.contains(entry.id))
            entries.insert(entry.id, entry);
    // Three cases: no entry or no style means the display stays as it is, a known style gives its
    // name, and an id missing from styleNames means the style was deleted and has to be chosen
    // again.
    auto styleText = [&styleNames](const NimboRestScene::Display *entry) {
        if (!entry || !entry->styleID)
            return L("继续显示");
        return styleNames.value(*entry->styleID, L("样式已删除，请重新选择"));
    };
    // A vendor's name alone says which display is meant only when no other one matches it.
    struct Vendor
    {
        QString prefix, shortName;
    };
    static const QList<Vendor> vendors{{QStringLiteral("DELL"), QStringLiteral("Dell")},
                                       {QStringLiteral("ARZOPA"), QStringLiteral("ARZOPA")}};
    // The prefix must be the whole name or be followed by a space: "Dell U27" matches DELL,
    // "Dellings" does not. Because the name is upper-cased for the second test, prefixes in the
    // table have to be written in capitals.
    auto matches = [](const NimboDisplay &display, const QString &prefix) {
        const QString name = display.info.name;
        return name.compare(prefix, Qt::CaseInsensitive) == 0 || name.toUpper().startsWith(prefix + QLatin1Char(' '));
    };
    QList<ModeDisplayDetail> details;
    QSet<QString> connectedIDs;
    for (const NimboDisplay &display : connected) {
        connectedIDs.insert(display.identifier);
        ModeDisplayDetail detail;
        detail.name = displayName(display);
        detail.shortName = detail.name;
        if (display.isBuiltIn) {
            detail.shortName = L("内建屏");
        } else {
            for (const Vendor &vendor : vendors) {
                if (!matches(display, vendor.prefix))
                    continue;
                // The display itself is included in the count, so 1 means it is the sole external
                // one of its vendor. With two Dell monitors the count is 2 and both keep their
                // full names.
                const auto count = std::count_if(connected.begin(), connected.end(), [&](const NimboDisplay &other) {
                    return !other.isBuiltIn && matches(other, vendor.prefix);
                });
                if (count == 1) {
                    detail.shortName = vendor.shortName;
                    break;
                }
            }
        }
        const auto entry = entries.constFind(display.identifier);
        detail.style = styleText(entry == entries.constEnd() ? nullptr : &*entry);
        detail.isBuiltIn = display.isBuiltIn;
        detail.isConnected = true;
        details.append(detail);
    }
    for (const NimboRestScene::Display &entry : scene.displays)
        if (!connectedIDs.contains(entry.id))
            details.append({L("%@（未连接）", entry.name), entry.name, styleText(&entry), false, false});
    return details;
}

// Names just the effects that differ from normal running, in a fixed order. An empty result is
// meaningful and the page replaces it with its own sentence.
QStringList Nimbrella::modeBehaviorDetails(const NimboRestScene::Policy &policy)
{
    QStringList phrases;
    if (policy.keepsMacAwake)
        phrases << L("保持 Mac 唤醒");
    if (policy.pausesReminders)
        phrases << L("暂停提醒");
    if (policy.pausesRestSchedule)
        phrases << L("暂停定时休息");
    if (policy.systemPlans == NimboRestScene::Policy::SystemPlans::paused)
        phrases << L("暂停系统计划");
    return phrases;
}

QHash<QUuid, QString> Nimbrella::styleNames()
{
    // A snapshot taken by value, which can be compared as part of the page state. Renaming or
    // deleting a style changes it and so causes a rebuild.
    QHash<QUuid, QString> names;
    for (const NimboDisplayStyle &style : displayStyles().styles())
        names.insert(style.id, style.name);
    return names;
}

// ---- Preview and edit buttons ----------------------------------------------------------------

std::optional<QString> Nimbrella::previewModeScene(const NimboRestScene &scene, bool returnsToModeSettings)
{
    // Returns the text of the refusal, or nothing when the preview has started. The mode's own
    // problems are tested before previewScheduledRest is asked, so the person reads the most
    // specific reason.
    if (!scene.usesRestStyles())
        return L("此模式没有休息画面。");
    if (const auto problem = restSceneProblem(scene))
        return problem->second;
    const std::optional<QSet<QString>> targets = restSceneTargets(scene);
    if (!targets || targets->isEmpty())
        return L("没有选中的在线显示器");
    NimboRestScheduleTarget target;
    target.displayIdentifiers = *targets;
    // One plan per display keeps different styles apart: a mode with style A on one screen and B
    // on another yields two plans, each scoped to a single display. Entries without a style or
    // outside the targets get no plan.
    for (const NimboRestScene::Display &display : scene.displays)
        if (display.styleID && targets->contains(display.id)) {
            NimboRestScheduleStylePlan plan;
            plan.scope = NimboRestScheduleScope::specific;
            plan.displayIdentifiers = {display.id};
            plan.styleID = *display.styleID;
            target.stylePlans.append(plan);
        }
    // False just when the mode has a saved policy that pauses reminders. A mode without a saved
    // policy counts as not pausing them, so samples is true for it.
    const bool samples = !(scene.savedPolicy && scene.savedPolicy->pausesReminders);
    if (std::optional<QString> refusal = previewScheduledRest(target, L("当前无法预览模式画面。"), samples))
        return refusal;
    // Set after the preview was accepted; a refused one leaves the former value in place.
    previewReturnsToModeSettings = returnsToModeSettings;
    return std::nullopt;
}

void Nimbrella::previewModeFromSettings(const QUuid &id, QWidget *sender)
{
    QWidget *window = sender ? sender->window() : nullptr;
    // The button must still belong to a window, and no modal window may be open, since the preview
    // would start beneath it.
    if (!window || QApplication::activeModalWidget())
        return;
    // Reads the saved modes again, so the preview shows the mode as it is now and not as it was
    // when the button was made. An id that is gone does nothing.
    for (const NimboRestScene &scene : NimboRestScene::load(defaults)) {
        if (scene.id != id)
            continue;
        if (const std::optional<QString> refusal = previewModeScene(scene, true)) {
            // The tooltip is set before the sync because a changed state rebuilds the page. If the
            // state is unchanged, the sync returns early and this refusal remains readable on the
            // button.
            sender->setToolTip(*refusal);
            syncModeSettings();
        } else if (m_settings) {
            m_settings->window()->hide();
        }
        return;
    }
}

void Nimbrella::editModeFromSettings(const QUuid &id)
{
    // The editor gets a fresh copy from the saved list; if the mode was deleted between the click
    // and this queued call, nothing opens.
    for (const NimboRestScene &scene : NimboRestScene::load(defaults))
        if (scene.id == id) {
            presentRestSceneEditor(scene);
            return;
        }
}

// ---- Creating and editing ----------------------------------------------------------------------

void Nimbrella::createRestScene()
{
    presentRestSceneEditor(std::nullopt);
}

// Serves both creating (no scene) and editing. It collects displays, styles, policy and script
// into a request, waits for the editor, then applies the result to a freshly loaded list, because
// other changes may have been saved meanwhile.
void Nimbrella::presentRestSceneEditor(const std::optional<NimboRestScene> &scene)
{
    // 1.
    if (!canChangeDisplayStyle())
        return;
    // 2, 3.
    const QList<NimboDisplay> displays = orderedDisplays();
    NimboRestSceneEditorRequest request;
    QSet<QString> connected;
    for (const NimboDisplay &display : displays) {
        connected.insert(display.identifier);
        NimboRestSceneEditorRequest::Display entry{display.identifier, displayName(display, displays), std::nullopt, true};
        if (!scene) {
            // A new mode starts from what is in use: each display in scope is preset to its
            // current style, and one out of scope starts with none.
            if (isInScope(display.identifier))
                if (const auto style = displayStyles().style(display.identifier))
                    entry.styleID = style->id;
        } else {
            for (const NimboRestScene::Display &saved : scene->displays)
                if (saved.id == display.identifier) {
                    entry.styleID = saved.styleID;
                    break;
                }
        }
        request.displays.append(entry);
    }
    // Saved displays that are unplugged are offered too, marked as not connected, so their styles
    // can be seen and kept. Adding each id to the set drops a repeated entry.
    if (scene)
        for (const NimboRestScene::Display &saved : scene->displays)
            if (!connected.contains(saved.id)) {
                request.displays.append({saved.id, saved.name, saved.styleID, false});
                connected.insert(saved.id);
            }
    // 4.
    request.title = scene ? L("编辑模式") : L("创建模式");
    request.name = scene ? scene->name : QString();
    for (const NimboDisplayStyle &style : displayStyles().styles())
        request.styles.append({style.id, style.name});
    // An existing mode brings its policy, icon, script and last script result. A new one starts
    // with the Mac kept awake and otherwise the request's defaults.
    if (scene) {
        request.policy = scene->policy();
        request.icon = scene->icon();
        request.script = NimboModeScript::load(scene->id, defaults);
        if (const auto last = lastModeScriptRun.constFind(scene->id); last != lastModeScriptRun.constEnd())
            request.lastScriptRun = *last;
    } else {
        request.policy.keepsMacAwake = true;
    }
    // A promptRestSceneEditor function, when set, takes the place of the real dialog. Either way
    // the call returns when editing is over, with no value if nothing is to be saved.
    const std::optional<NimboRestSceneEditorResult> result =
        promptRestSceneEditor ? promptRestSceneEditor(request)
                              : NimboRestSceneEditor::prompt(request, m_platform.scriptProcesses(), m_platform.clock());
    // 5, 6.
    if (!result || !canChangeDisplayStyle())
        return;
    // 7, 8.
    QList<NimboRestScene> scenes = NimboRestScene::load(defaults);
    QUuid id;
    if (scene) {
        // The mode may have been deleted while the editor was open. Then the edit is dropped;
        // appending it would bring a deleted mode back.
        const auto found = std::find_if(scenes.begin(), scenes.end(), [&](const NimboRestScene &s) { return s.id == scene->id; });
        if (found == scenes.end())
            return;
        found->name = result->name;
        found->displays = result->displays;
        found->setPolicy(result->policy);
        found->setIcon(result->icon);
        // If this mode is running, its name and icon change at once. New displays or a new policy
        // take effect the next time the mode is entered.
        syncRestSceneMetadata(*found);
        id = found->id;
    } else {
        const NimboRestScene created = NimboRestScene::make(result->name, result->displays, result->policy, result->icon);
        scenes.append(created);
        id = created.id;
    }
    NimboRestScene::save(scenes, defaults);
    // 9. A changed script starts without the old one's result or pending run.
    if (result->script != NimboModeScript::load(id, defaults)) {
        // Order matters: cancelling records a "cancelled" result for this id, and the removal
        // further down wipes it again. A script running before covering is not stopped here; its
        // completion compares scripts and then refuses to enter the mode.
        if (delayedModeScript && delayedModeScript->id == id)
            cancelDelayedModeScript();
        result->script.save(id, defaults);
        lastModeScriptRun.remove(id);
    }
    // 10. A new mode may have a shortcut of its own.
    refreshHotKeys();
    if (settingsOpened && m_settings)
        m_settings->refreshShortcutSettings();
    refreshMenu();
}

// ---- Moving and deleting ---------------------------------------------------------------------

void Nimbrella::moveRestScene(const QUuid &id, int offset)
{
    // Checked here as well as on the button, since the call arrives queued and the state may have
    // changed since the click.
    if (!canChangeDisplayStyle())
        return;
    QList<NimboRestScene> scenes = NimboRestScene::load(defaults);
    const auto found = std::find_if(scenes.begin(), scenes.end(), [&](const NimboRestScene &s) { return s.id == id; });
    if (found == scenes.end())
        return;
    const qsizetype i = found - scenes.begin();
    // With three modes, moving index 0 by 1 swaps it with index 1, while moving it by -1 gives -1
    // and returns without saving.
    const qsizetype j = i + offset;
    if (j < 0 || j >= scenes.size())
        return;
    scenes.swapItemsAt(i, j);
    NimboRestScene::save(scenes, defaults);
    if (settingsOpened && m_settings)
        m_settings->refreshShortcutSettings();
    refreshRestScenesMenu();
}

void Nimbrella::deleteRestScene(const QUuid &id)
{
    if (!canChangeDisplayStyle())
        return;
    for (const NimboRestScene &scene : NimboRestScene::load(defaults)) {
        if (scene.id != id)
            continue;
        // The extra warning appears when idle mode or a switching rule points to this mode. Such
        // references are not cleared here; the text says the rules are skipped until another
        // target is chosen.
        std::optional<QString> detail;
        if (idleModePreferences().targetID == id || (restSceneIsReferenced && restSceneIsReferenced(id)))
            detail = L("关联的模式切换规则会跳过，直到重新选择目标模式。");
        QPointer<Nimbrella> self(this);
        // Deletion happens in the callback, possibly much later, so it holds just the id and a
        // guarded pointer and asks again whether changes are allowed.
        confirmModePreferenceRemoval(scene.name, detail, [self, id] {
            if (self && self->canChangeDisplayStyle())
                self->removeRestScene(id);
        });
        return;
    }
}

void Nimbrella::confirmModePreferenceRemoval(const QString &name, const std::optional<QString> &detail,
                                             std::function<void()> commit)
{
    // The confirmation needs a visible settings window to attach to. Without one the commit
    // function is dropped uncalled and nothing is deleted.
    if (!m_settings || !m_settings->window()->isVisible())
        return;
    SettingsActionConfirmation::present(m_settings->window(), m_platform.clock(), L("删除「%@」？", name), detail,
                                        L("删除"), true, 0, {}, std::move(commit));
}

// Takes the mode out together with its script, last result, shortcut and, if it is running, its
// hold on the displays. Asking the person and checking permission are left to deleteRestScene.
void Nimbrella::removeRestScene(const QUuid &id)
{
    // 1-3.
    NimboModeScript().save(id, defaults);
    // Both kinds of run are stopped before the last result is removed, because each cancel
    // function writes a "cancelled" result that would otherwise outlive the mode.
    if (pendingModeScript && pendingModeScript->id == id)
        cancelPendingModeScript();
    if (delayedModeScript && delayedModeScript->id == id)
        cancelDelayedModeScript();
    lastModeScriptRun.remove(id);
    // 4.
    QList<NimboRestScene> scenes = NimboRestScene::load(defaults);
    scenes.removeIf([&](const NimboRestScene &scene) { return scene.id == id; });
    // The list is saved before the mode is left, so anything reloading modes during the exit no
    // longer finds it. Leaving still works, because activeRestScene is a copy of its own.
    NimboRestScene::save(scenes, defaults);
    // 5. Leaving a covering mode is a restore, with its own rules.
    if (activeRestScene && activeRestScene->id == id) {
        if (activeRestScene->usesRestStyles())
            exitCustomMode();
        else
            changeOperationMode(OperationMode::daily, std::nullopt);
    }
    // 6. Also refreshes the menu and the Modes page.
    clearShortcut(QStringLiteral("mode.") + NimboRestScene::uuidString(id));
    // 7.
    if (restSceneRemoved)
        restSceneRemoved(id);
}
