/*
 * Lays out one system rule as a list row: symbol, title, cadence, status, an optional wake line,
 * then a menu button or a busy bar, and the switch. The constructor reads everything from the
 * fields once, so a changed rule needs a new row. The menu button and the right-click menu are
 * both filled by fillActionMenu(), which passes the user's choice to the callbacks in the fields.
 */
#include "main/system-schedules/ImportedMorvitRuleRow.h"

#include "main/settings/ScheduleListKit.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/system-schedules/SystemScheduleRuleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The ignored horizontal policy keeps a long text from widening the row: the label takes the space
// it is given, down to 40 pixels, and the rest is cut off.
QLabel *rowText(const QString &text, int size, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(size, weight));
    label->setMinimumWidth(40);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

QString NimboWakemondStatuses::title(NimboWakemondStatus status)
{
    switch (status) {
    case NimboWakemondStatus::unavailable: return L("此版本不支持预约唤醒");
    case NimboWakemondStatus::needsAuthorization: return L("预约唤醒需要管理员授权");
    case NimboWakemondStatus::pending: return L("正在预约唤醒…");
    case NimboWakemondStatus::scheduled: return L("已预约唤醒");
    case NimboWakemondStatus::tooSoon: return L("距执行时间太近，无法预约唤醒");
    case NimboWakemondStatus::outsideRange: return L("执行时间太远，暂不能预约唤醒");
    case NimboWakemondStatus::serviceUnavailable: return L("唤醒服务未响应");
    case NimboWakemondStatus::failed: return L("macOS 未确认唤醒预约");
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // can point out a status that was added without a text.
    return QString();
}

ImportedMorvitRuleRow::ImportedMorvitRuleRow(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    // Taken from m_fields, as the parameter has been moved from by now.
    const NimboSystemRule &rule = m_fields.rule;
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(10);

    const QColor primary = SettingsPalette::label(this);
    const QColor secondary = SettingsPalette::secondaryLabel(this);
    const QColor tertiary = SettingsPalette::tertiaryLabel(this);
    const QColor orange = SettingsPalette::orange().resolved(this);

    auto *symbol = new QLabel;
    symbol->setFixedWidth(18);
    symbol->setAlignment(Qt::AlignCenter);
    // The device pixel ratio is passed along so the symbol is drawn sharply at its 16 point size
    // on dense screens.
    symbol->setPixmap(SettingsSymbols::tinted(NimboSystemActions::symbolName(rule.action), rule.enabled ? primary : tertiary,
                                              16, devicePixelRatioF()));
    line->addWidget(symbol);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(rowText(NimboSystemActions::title(rule.action), 12, QFont::Medium, rule.enabled ? primary : secondary));
    m_cadence = rowText(m_fields.weekdaysText, 11, QFont::Normal, secondary);
    // The label may be cut off in a narrow list, so the tooltip carries the whole text.
    m_cadence->setToolTip(m_fields.weekdaysText);
    texts->addWidget(m_cadence);

    auto *statusLine = new QHBoxLayout;
    statusLine->setSpacing(3);
    const bool warning = showsWarning();
    const QColor statusColor = warning ? orange : tertiary;
    if (warning) {
        auto *triangle = new QLabel;
        triangle->setObjectName(QStringLiteral("warningSymbol"));
        triangle->setPixmap(SettingsSymbols::tinted(QStringLiteral("exclamationmark.triangle.fill"), orange, 9, devicePixelRatioF()));
        statusLine->addWidget(triangle);
    }
    m_status = rowText(m_fields.status, 11, QFont::Normal, statusColor);
    // One line is always reserved, even for an empty status.
    m_status->setMinimumHeight(m_status->fontMetrics().height());
    statusLine->addWidget(m_status, 1);
    texts->addLayout(statusLine);

    if (m_fields.wakeStatus) {
        // Pending and scheduled are the normal course and stay grey. The other states mean that no
        // wake-up is arranged, so they are orange.
        const bool calm = *m_fields.wakeStatus == NimboWakemondStatus::pending || *m_fields.wakeStatus == NimboWakemondStatus::scheduled;
        m_wake = rowText(NimboWakemondStatuses::title(*m_fields.wakeStatus), 11, QFont::Normal, calm ? secondary : orange);
        texts->addWidget(m_wake);
    }
    line->addLayout(texts, 1);

    // While the rule runs, the busy bar takes the place of the menu button. The right-click menu
    // is set up below in either case.
    if (m_fields.isExecuting) {
        auto *busy = new QProgressBar;
        // An empty range makes the bar show movement without a percentage, as the progress is not
        // known.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(20, 8);
        m_progress = busy;
        line->addWidget(busy);
    } else {
        m_menuButton = ScheduleListKit::actionsButton(new QMenu, L("%@ 的操作", title()));
        m_menuButton->setFixedSize(24, 24);
        fillActionMenu(m_menuButton->menu());
        line->addWidget(m_menuButton);
    }

    m_switch = new SystemScheduleRuleSwitch;
    m_switch->update(rule, title(), m_fields.masterPaused, m_fields.onToggle);
    line->addWidget(m_switch);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A fresh menu is made for each right click. It is a child of the row, so without deletion
        // on close the menus would pile up for as long as the row lives. popup() returns at once,
        // so the menu must not be a local object.
        QMenu *menu = actionMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(at));
    });
}

QString ImportedMorvitRuleRow::title() const
{
    return L("%@ · %@", NimboSystemActions::title(m_fields.rule.action), m_fields.weekdaysText);
}

// A disabled rule is not expected to be scheduled, so it shows no warning.
bool ImportedMorvitRuleRow::showsWarning() const { return m_fields.rule.enabled && m_fields.isUnscheduled; }

// The menu belongs to the given parent; with a null parent the caller must delete it.
QMenu *ImportedMorvitRuleRow::actionMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    fillActionMenu(menu);
    return menu;
}

void ImportedMorvitRuleRow::fillActionMenu(QMenu *menu)
{
    // Adds one item and returns it, so that a caller can adjust it further, as the delete item
    // below does. An empty callback leaves an item that does nothing when chosen.
    const auto entry = [&](const QString &text, const char *symbol, bool enabled, const std::function<void()> &call) {
        QAction *action = menu->addAction(SettingsSymbols::icon(QString::fromLatin1(symbol)), text);
        action->setEnabled(enabled);
        // The menu may go with the row that a call rebuilds: the call is copied.
        connect(action, &QAction::triggered, this, [call] {
            if (call)
                call();
        });
        return action;
    };
    // An imported rule offers to be taken over instead of run at once. Both wordings lead to the
    // same onTrigger, so its receiver has to tell the two cases apart.
    const bool imported = m_fields.rule.importedFromMorvit;
    entry(imported ? L("接管此规则…") : L("立即执行…"), imported ? "arrow.right" : "bolt.fill", m_fields.canTrigger,
          m_fields.onTrigger);
    entry(L("编辑"), "pencil", true, m_fields.onEdit);
    menu->addSeparator();
    entry(L("向上移"), "arrow.up", m_fields.canMoveUp, m_fields.onMoveUp);
    entry(L("向下移"), "arrow.down", m_fields.canMoveDown, m_fields.onMoveDown);
    menu->addSeparator();
    QAction *remove = entry(L("删除"), "trash", true, m_fields.onDelete);
    // The name marks the item so that other code can find it or style it differently.
    remove->setObjectName(QStringLiteral("destructive"));
}
