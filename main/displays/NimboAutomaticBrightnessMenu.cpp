/*
 * Keeps the automatic-brightness switch and the display profiles in the settings store and builds
 * the submenu and editor that change them. All displays share one JSON object under one key,
 * parsed again on each lookup, so no cached copy can go stale. Reads pass through
 * displaySettings(), and profile changes pass through save(), which rewrites the whole object and
 * then calls m_onChange. The menu actions and the editor look up the current state when they are
 * triggered, not when they were built.
 */
#include "main/displays/NimboAutomaticBrightnessMenu.h"

#include "main/shell/Localization.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/UserDefaults.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Strict about shape: a missing or wrongly typed member rejects the entry. Ranges are not checked
// here, so a decoded profile may still fail isValid(), which profile(), storedProfile() and save()
// test themselves.
std::optional<NimboAutomaticBrightnessMenu::DisplaySettings> decodeSettings(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    const QJsonObject p = o.value(QStringLiteral("profile")).toObject();
    const QJsonValue enabled = o.value(QStringLiteral("enabled"));
    const QJsonValue minimum = p.value(QStringLiteral("minimum")), maximum = p.value(QStringLiteral("maximum")),
                     offset = p.value(QStringLiteral("offset"));
    // toInteger() gives 0 for a number that is not whole, so 10.5 is compared with 0 and refused,
    // while 10.0 passes as 10.
    const auto isInteger = [](const QJsonValue &v) { return v.isDouble() && v.toDouble() == double(v.toInteger()); };
    if (!enabled.isBool() || !isInteger(minimum) || !isInteger(maximum) || !isInteger(offset))
        return std::nullopt;
    return NimboAutomaticBrightnessMenu::DisplaySettings{
        enabled.toBool(), {int(minimum.toInteger()), int(maximum.toInteger()), int(offset.toInteger())}};
}

} // namespace

NimboAutomaticBrightnessMenu::NimboAutomaticBrightnessMenu(UserDefaults &defaults, std::function<void()> onChange,
                                                           QObject *parent)
    : QObject(parent), m_defaults(defaults), m_onChange(std::move(onChange))
{
}

bool NimboAutomaticBrightnessMenu::isEnabled() const
{
    return m_defaults.boolValue(kEnabledKey);
}

void NimboAutomaticBrightnessMenu::setEnabled(bool enabled)
{
    // Setting the present value again neither writes nor calls m_onChange.
    if (enabled == isEnabled())
        return;
    m_defaults.setValue(kEnabledKey, enabled);
    if (m_onChange)
        m_onChange();
}

// All or nothing: one entry that cannot be decoded makes the whole result empty, not just that
// display. No stored data is the ordinary empty case and keeps nothing aside.
QHash<QString, NimboAutomaticBrightnessMenu::DisplaySettings> NimboAutomaticBrightnessMenu::displaySettings() const
{
    const QByteArray data = m_defaults.dataValue(kDisplaysKey);
    if (data.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    QHash<QString, DisplaySettings> map;
    const QJsonObject o = doc.object();
    // When the parse fails the document is not an object, so the loop is skipped and the data
    // counts as unreadable.
    bool readable = doc.isObject();
    for (auto it = o.begin(); readable && it != o.end(); ++it) {
        const auto settings = decodeSettings(it.value());
        readable = settings.has_value();
        if (readable)
            map.insert(it.key(), *settings);
    }
    if (readable)
        return map;
    // Read as empty; the bytes are kept before the next save replaces them.
    if (!m_unreadableKept) {
        // Lookups are frequent and each one parses again, so without this flag every one of them
        // would call keepAside() for the same bytes.
        m_unreadableKept = true;
        UnreadableSettings::keepAside(m_defaults, kDisplaysKey, data);
    }
    return {};
}

std::optional<NimboAutomaticBrightnessMenu::Profile> NimboAutomaticBrightnessMenu::profile(const QString &identifier) const
{
    const auto settings = displaySettings();
    const auto it = settings.constFind(identifier);
    // No entry, a switched-off entry and an entry with numbers out of range all mean the display
    // does not follow.
    if (it == settings.constEnd() || !it->enabled || !it->profile.isValid())
        return std::nullopt;
    return it->profile;
}

QList<NimboAutomaticBrightnessDriver::Follower>
NimboAutomaticBrightnessMenu::followers(const QList<NimboDisplayBrightness::Target> &targets) const
{
    QList<NimboAutomaticBrightnessDriver::Follower> result;
    for (const NimboDisplayBrightness::Target &target : targets)
        if (const std::optional<Profile> valid = profile(target.identifier))
            result.append({target, *valid});
    return result;
}

NimboAutomaticBrightnessMenu::Profile NimboAutomaticBrightnessMenu::storedProfile(const QString &identifier) const
{
    const auto settings = displaySettings();
    const auto it = settings.constFind(identifier);
    return it != settings.constEnd() && it->profile.isValid() ? it->profile : Profile{};
}

// An empty `profile` stops the display following but keeps its numbers, so switching it on again
// restores them. A display that has no entry, or is already off, counts as success without a
// write.
bool NimboAutomaticBrightnessMenu::setProfile(const std::optional<Profile> &profile, const QString &identifier)
{
    if (identifier.isEmpty())
        return false;
    if (profile)
        return save({true, *profile}, identifier);
    const auto settings = displaySettings();
    const auto it = settings.constFind(identifier);
    // storedProfile() returns a valid profile in every case, so switching off passes the check in
    // save() even if the stored numbers were out of range; the defaults then replace them.
    if (it != settings.constEnd() && it->enabled)
        save({false, storedProfile(identifier)}, identifier);
    return true;
}

// Returns false only for an empty identifier or an invalid profile. Settings equal to the stored
// ones return true without a write or a call to m_onChange.
bool NimboAutomaticBrightnessMenu::save(const DisplaySettings &settings, const QString &identifier)
{
    if (identifier.isEmpty() || !settings.profile.isValid())
        return false;
    // If the stored data is unreadable this starts from an empty map, and the call has already had
    // the old bytes kept aside before the write below replaces them.
    QHash<QString, DisplaySettings> map = displaySettings();
    // value() gives a default entry for an unknown display. Without contains(), a first save of
    // {false, 10, 70, 0} would look unchanged and never be stored.
    if (map.value(identifier) == settings && map.contains(identifier))
        return true;
    map.insert(identifier, settings);
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        o.insert(it.key(), QJsonObject{{QStringLiteral("enabled"), it->enabled},
                                       {QStringLiteral("profile"), QJsonObject{{QStringLiteral("minimum"), it->profile.minimum},
                                                                               {QStringLiteral("maximum"), it->profile.maximum},
                                                                               {QStringLiteral("offset"), it->profile.offset}}}});
    m_defaults.setValue(kDisplaysKey, QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (m_onChange)
        m_onChange();
    return true;
}

std::optional<int> NimboAutomaticBrightnessMenu::parseNumber(const QString &text)
{
    // NFKC turns full-width input such as "－５" into "-5". It leaves U+2212 as it is, hence the
    // separate replacement.
    QString t = text.trimmed().normalized(QString::NormalizationForm_KC);
    t.replace(QChar(0x2212), QLatin1Char('-'));
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern sets no limit on length: "3000000000" matches but does not fit an int, so
    // toInt() fails and the result is empty.
    const int value = t.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void NimboAutomaticBrightnessMenu::append(QMenu *menu, const QList<ExternalTarget> &externalTargets, bool sourceAvailable)
{
    if (externalTargets.isEmpty())
        return;
    QMenu *sub = menu->addMenu(L("自动亮度"));
    QAction *toggle = sub->addAction(L("启用自动亮度"));
    toggle->setCheckable(true);
    toggle->setChecked(isEnabled());
    QPointer<NimboAutomaticBrightnessMenu> self(this);
    connect(toggle, &QAction::triggered, this, [self, toggle] {
        if (!self)
            return;
        // Qt has already flipped the check mark when triggered arrives. The new state is taken
        // from the store instead, and the mark is then set to match it; setChecked() does not emit
        // triggered, so this does not loop.
        self->setEnabled(!self->isEnabled());
        toggle->setChecked(self->isEnabled());
    });
    // Being switched off takes precedence over a missing source. The entry is disabled because it
    // only carries text.
    const QString info = !isEnabled()     ? L("自动亮度已关闭，外接显示器暂不跟随内建屏")
                         : sourceAvailable ? L("亮度来源：内建屏")
                                           : L("内建屏亮度不可用，保持当前亮度");
    sub->addAction(info)->setEnabled(false);
    sub->addSeparator();
    for (const ExternalTarget &t : externalTargets) {
        QMenu *display = sub->addMenu(t.name);
        QAction *follow = display->addAction(L("跟随内建屏"));
        follow->setCheckable(true);
        follow->setChecked(profile(t.id).has_value());
        const QString id = t.id, name = t.name;
        connect(follow, &QAction::triggered, this, [self, follow, id] {
            if (!self)
                return;
            // Asked at click time, since the setting may have changed after the menu was built.
            // Switching on uses the remembered numbers, or 10, 70 and 0 for a display without
            // valid ones.
            const bool following = self->profile(id).has_value();
            if (self->setProfile(following ? std::nullopt : std::optional<Profile>(self->storedProfile(id)), id))
                follow->setChecked(!following);
        });
        connect(display->addAction(L("调整亮度范围与偏移…")), &QAction::triggered, this, [self, id, name] {
            if (self)
                self->editProfile(id, name);
        });
    }
    // Without a handler the entry is left out. The handler is a public member that can be cleared
    // later, so the action tests it again.
    if (!openDisplaySettings)
        return;
    sub->addSeparator();
    connect(sub->addAction(L("在系统设置中配置夜览…")), &QAction::triggered, this, [self] {
        if (self && self->openDisplaySettings)
            self->openDisplaySettings();
    });
}

void NimboAutomaticBrightnessMenu::editProfile(const QString &identifier, const QString &name)
{
    const Profile start = storedProfile(identifier);
    auto *dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(L("调整亮度范围与偏移"));
    auto *layout = new QVBoxLayout(dialog);
    auto *info = new QLabel(name, dialog);
    info->setWordWrap(true);
    layout->addWidget(info);
    auto *form = new QFormLayout;
    form->setVerticalSpacing(8);
    form->setHorizontalSpacing(12);
    // The accept handler reads these by index, so the rows must stay in the order minimum,
    // maximum, offset.
    QList<QLineEdit *> fields;
    for (const auto &[label, value] : {std::pair{L("最低亮度（%）"), start.minimum}, std::pair{L("最高亮度（%）"), start.maximum},
                                       std::pair{L("亮度偏移（百分点）"), start.offset}}) {
        auto *field = new QLineEdit(QString::number(value), dialog);
        field->setAccessibleName(label);
        field->setFixedWidth(60);
        form->addRow(label, field);
        fields << field;
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(L("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(L("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // The dialog has no parent and can outlive this object, and the accept handler is tied to the
    // dialog. The guarded pointer turns null in that case instead of dangling.
    QPointer<NimboAutomaticBrightnessMenu> self(this);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [self, dialog, info, fields, identifier] {
        const auto minimum = parseNumber(fields[0]->text()), maximum = parseNumber(fields[1]->text()),
                   offset = parseNumber(fields[2]->text());
        // The display keeps its present following state, so editing the numbers does not start or
        // stop it. Unparsable text or a range such as 80 to 70 leaves the dialog open, with the
        // hint in place of the display name.
        if (self && minimum && maximum && offset
            && self->save({self->profile(identifier).has_value(), {*minimum, *maximum, *offset}}, identifier)) {
            dialog->accept();
            return;
        }
        info->setText(L("输入 1–100 的亮度，最低亮度不能超过最高亮度。偏移须为 −100 到 100 的整数。"));
    });
    fields.first()->setFocus();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
