// The library actions of the style pane: new, preset, edit, duplicate, move,
// rename, delete, and the share files (import, export).
#include "main/style-editor/NimboDisplayStyleSettings.h"

#include "main/media/NimboMediaAsset.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsAlert.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/style-editor/NimboOnboardingCanvas.h"
#include "main/style-editor/NimboStyleNameEditor.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Written without a dot, since shareFilter() and exportFileName() add their own. It also serves as
// the save panel's default suffix, so the import filter and exported names change together.
const QString kShareExtension = QStringLiteral("nimbrellastyle");

QString shareFilter() { return QStringLiteral("Nimbrella (*.%1)").arg(kShareExtension); }

} // namespace

// Common end of every path that opens the editor: new, preset, edit, duplicate and import. It does
// nothing while an editor exists or a sheet is attached. With `assigningTo` set, saving also
// assigns the style to that display, and previews carry the display's key.
void NimboDisplayStyleSettings::edit(const NimboDisplayStyle &draft, const std::optional<QString> &assigningTo,
                                     bool importing)
{
    // 1.
    if (!canBeginSheet() || m_editor)
        return;
    // 2, 3.
    const bool creating = !style(draft.id).has_value();
    // Created without a parent, so this pane has to free it: the completion below does so when the
    // sheet ends, and the destructor does so if the pane goes first.
    auto *editor = new NimboDisplayStyleEditor(m_clock, m_defaults, draft, importing, creating);
    m_editor = editor;
    // 4.
    editor->previewUnavailableReason = m_previewUnavailableReason;
    editor->syncPreviewAvailability();
    if (session)
        editor->livePreview()->followSession(*session);
    QPointer<NimboDisplayStyleSettings> self(this);
    // 5.
    editor->onPreview = [self, assigningTo](const NimboDisplayStyle &edited) {
        // The last argument is true for previews asked for by the editor; previewDisplay() and
        // previewStyle() pass false.
        if (self)
            self->m_onPreview(edited, assigningTo, true);
    };
    // 6.
    editor->onPositionPreview = [self, assigningTo](const NimboDisplayStyle &edited, NimboPositionTarget target,
                                                    PositionCompletion completion) {
        // The completion is moved into the handler, which then has to answer it. Without a pane or
        // a handler the answer is given here, so the editor isn't left waiting.
        if (self && self->onPositionPreview)
            self->onPositionPreview(edited, assigningTo, target, std::move(completion));
        else if (completion)
            completion(std::nullopt);
    };
    // 7.
    if (onExitMeetingForPreview)
        editor->onExitMeetingForPreview = [self] {
            if (self && self->onExitMeetingForPreview)
                self->onExitMeetingForPreview();
        };
    // Repeated because the first call ran before onExitMeetingForPreview was set.
    editor->syncPreviewAvailability();
    // Automation may change the style while the editor is open.
    if (!creating)
        editor->storedStyle = [self, id = draft.id] { return self ? self->style(id) : std::nullopt; };
    // 8.
    editor->onSave = [self, assigningTo](const NimboDisplayStyle &saved) {
        if (!self)
            return;
        // Save before assigning: liveAssignment() treats an assignment to a style missing from the
        // library as none, so the style has to be there first.
        self->m_library.save(saved);
        if (assigningTo)
            self->m_library.assign(saved.id, *assigningTo);
        self->refresh();
    };
    // 9.
    editor->present(window(), [self, editor] {
        // Clears the member only if it still refers to this editor, so a late completion can't
        // drop a newer one.
        if (self && self->m_editor == editor)
            self->m_editor = nullptr;
        // Deferred, because the completion is handed to the editor's own present() and may be
        // running inside the editor's code.
        editor->deleteLater();
        if (self && self->onEditorClosed)
            self->onEditorClosed();
    });
}

// Keeps the name, id, background kind, text and clock of the current look but replaces its whole
// appearance, so a new style starts from known values and not from the user's present tuning.
NimboDisplayStyle NimboDisplayStyleSettings::newStyleDraft(const NimboDisplayStyle &fromCurrentLook)
{
    NimboDisplayStyle style = fromCurrentLook;
    // 2. The base appearance (a fresh appearance's values).
    NimboAppearance base;
    // These apply to each background unless the switch below overrides them. All the appearance
    // values are set, not just those of the chosen background, so changing the background in the
    // editor also starts from sensible ones.
    base.strength = 0.75;
    base.opacity = 0.75;
    base.color = NimboColor::black();
    base.ribbedColor = {0.08, 0.25, 0.29};
    base.ribbedWidth = 40;
    base.ribbedTransparency = 0.75;
    base.ribbedTextureStrength = 0.5;
    base.ribbedCondensation = false;
    base.ribbedCondensationAmount = 0.65;
    base.ribbedCondensationMotion = false;
    base.tidalColors = {NimboColor::bytes(37, 53, 80), NimboColor::bytes(89, 101, 112)};
    base.mediaAsset.reset();
    base.mediaSizing = NimboMediaSizing::fill;
    base.mediaAudioEnabled = false;
    base.mediaAutoPlay = false;
    base.mediaVolume = 0.65;
    base.mediaLoopOverride.reset();
    // 3.
    switch (style.background) {
    case NimboStyle::ribbed:
        // A ribbed background replaces six base values, for example width 40 by 34 and
        // transparency 0.75 by 0.1. The ribbed colour stays as set above.
        base.ribbedWidth = 34;
        base.ribbedTransparency = 0.1;
        base.ribbedTextureStrength = 0.65;
        base.ribbedCondensation = true;
        base.ribbedCondensationAmount = 0.68;
        base.ribbedCondensationMotion = true;
        break;
    case NimboStyle::solid: base.color = {0.048, 0.054, 0.066}; break;
    case NimboStyle::media: base.mediaAsset = NimboMediaAsset::rockyMountainStars(); break;
    case NimboStyle::tidalGlow:
    case NimboStyle::frosted: break;
    }
    // Must come after the switch, since `base` is copied here and later changes to it would be
    // lost.
    style.appearance = base;
    // 4.
    if (!style.text.enabled)
        style.text.customText.reset();
    // At this point hidden text has lost its custom wording, so turning text on in the new style
    // won't bring back old words. Text that was visible keeps them.
    return style;
}

void NimboDisplayStyleSettings::newStyle()
{
    edit(newStyleDraft(m_library.makeStyle(L("新样式"))), std::nullopt, false);
}

void NimboDisplayStyleSettings::createFromPreset(int index)
{
    // The index comes from the preset menu, which was filled from an earlier call, so it is
    // checked against the list fetched now.
    const QList<NimboDisplayStyle> presets = NimboDisplayStyleLibrary::presetStyles();
    if (index < 0 || index >= presets.size())
        return;
    NimboDisplayStyle copy = presets[index];
    // A fresh id makes edit() treat the copy as a new style, and several styles can be made from
    // the same preset.
    copy.id = QUuid::createUuid();
    edit(copy, std::nullopt, false);
}

void NimboDisplayStyleSettings::editStyle(const QString &identifier)
{
    // QUuid takes the id with or without braces and in either case. Malformed text gives the null
    // id, for which no style is normally found, and nothing opens.
    if (const std::optional<NimboDisplayStyle> found = style(QUuid(identifier)))
        edit(*found, std::nullopt, false);
}

void NimboDisplayStyleSettings::duplicateStyle(const QUuid &id)
{
    std::optional<NimboDisplayStyle> copy = style(id);
    if (!copy)
        return;
    copy->id = QUuid::createUuid();
    copy->name = L("%@ 副本", {copy->name});
    edit(*copy, std::nullopt, false);
}

void NimboDisplayStyleSettings::duplicateForDisplay(const QString &displayKey)
{
    // 1.
    const auto display = std::find_if(m_displays.cbegin(), m_displays.cend(),
                                      [&displayKey](const auto &pair) { return pair.first == displayKey; });
    if (display == m_displays.cend())
        return;
    // 2, 3. A stale assignment counts as none, as it does everywhere in the pane.
    const QString name = L("%@ 的样式", {display->second});
    const std::optional<QUuid> assignment = liveAssignment(displayKey);
    // Starts from what the display shows now: its own style, else the default style, else one
    // built from the current settings.
    NimboDisplayStyle copy = style(assignment ? assignment : m_library.defaultStyleID()).value_or(m_library.makeStyle(name));
    // 4.
    copy.id = QUuid::createUuid();
    copy.name = name;
    // Passing the display key makes Save assign the copy to this display. Until then the display
    // keeps its present style.
    edit(copy, displayKey, false);
}

void NimboDisplayStyleSettings::moveStyle(const QUuid &id, int move)
{
    // The menu passes the direction as an int, so it must be a valid Move value. moveIndices()
    // gives nothing when the move isn't possible, for example up from the first place.
    const auto direction = NimboDisplayStyleLibrary::Move(move);
    if (!m_library.moveIndices(id, direction))
        return;
    m_library.move(id, direction);
}

void NimboDisplayStyleSettings::renameStyle(const QUuid &id)
{
    // 1.
    const std::optional<NimboDisplayStyle> current = style(id);
    if (!current || !canBeginSheet())
        return;
    // 2, 3.
    QPointer<NimboDisplayStyleSettings> self(this);
    NimboStyleNameEditor::present(window(), current->name, [self, id](const QString &name) {
        if (!self)
            return;
        // Looked up again because the style may have changed or been deleted while the name sheet
        // was open. Only the name is laid over the present version, and a deleted style isn't
        // brought back.
        std::optional<NimboDisplayStyle> renamed = self->style(id);
        if (!renamed)
            return;
        renamed->name = name;
        self->m_library.save(*renamed);
        self->refresh();
    });
}

void NimboDisplayStyleSettings::deleteStyle(const QUuid &id)
{
    // 1.
    const std::optional<NimboDisplayStyle> current = style(id);
    if (!current || !canBeginSheet())
        return;
    // 2.
    std::optional<QString> detail;
    // True for the default style or one assigned to any display, connected or not. It only decides
    // whether the confirmation explains what happens to those displays.
    const bool used = m_library.defaultStyleID() == id
        || std::any_of(m_library.assignments().cbegin(), m_library.assignments().cend(),
                       [&id](const QUuid &assigned) { return assigned == id; });
    if (used)
        detail = L("使用此样式的显示器将改为跟随默认设置。");
    // 3, 4.
    QPointer<NimboDisplayStyleSettings> self(this);
    SettingsActionConfirmation::present(window(), m_clock, L("删除样式「%@」？", {current->name}), detail, L("删除"),
                                        true, 0, nullptr, [self, id] {
                                            if (!self)
                                                return;
                                            self->m_library.remove(id);
                                            self->refresh();
                                        });
}

void NimboDisplayStyleSettings::chooseStyleFile()
{
    // 1.
    if (!canBeginSheet())
        return;
    // 2.
    auto *panel = new QFileDialog(nullptr, L("导入样式"), QDir::homePath(), shareFilter());
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    QPointer<QFileDialog> guard(panel);
    QPointer<NimboDisplayStyleSettings> self(this);
    // 3.
    SettingsSheet::begin(window(), panel, [self, guard](int response) {
        // Cancelling, or accepting with no file selected, ends here without a message.
        if (!self || !guard || response != QDialog::Accepted || guard->selectedFiles().isEmpty())
            return;
        self->importStyleFile(guard->selectedFiles().first());
    });
}

void NimboDisplayStyleSettings::importStyleFile(const QString &path)
{
    NimboDisplayStyle::FormError error;
    const std::optional<NimboDisplayStyle> read = NimboDisplayStyle::readShareFile(QUrl::fromLocalFile(path), &error);
    if (!read) {
        showShareError(error.localizedDescription(), L("无法导入样式"));
        return;
    }
    NimboDisplayStyle imported = *read;
    // Each import gets its own id, so reading the same file twice gives two styles, and an import
    // can't overwrite a stored one.
    imported.id = QUuid::createUuid();
    // After the open panel's sheet has ended.
    QPointer<NimboDisplayStyleSettings> self(this);
    // edit() silently returns while a sheet is attached to the window, so it waits for the next
    // turn of the event loop.
    QTimer::singleShot(0, this, [self, imported] {
        if (self)
            self->edit(imported, std::nullopt, true);
    });
}

QString NimboDisplayStyleSettings::exportFileName(const QString &styleName)
{
    // A slash or colon would be taken as part of a path, so each becomes a space: "Day/Night: 2"
    // turns into "Day Night  2". A name made up of only those characters and spaces trims to
    // nothing and falls back to the fixed name.
    QString name = styleName.split(QRegularExpression(QStringLiteral("[/:]"))).join(QLatin1Char(' ')).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Nimbrella");
    return name + QLatin1Char('.') + kShareExtension;
}

void NimboDisplayStyleSettings::exportStyle(const QUuid &id)
{
    // 1.
    const std::optional<NimboDisplayStyle> current = style(id);
    if (!current || !canBeginSheet())
        return;
    // 2 - 4.
    // In the home folder, where the import panel opens too: a bare file name
    // would put it in whatever folder the program was started from.
    auto *panel = new QFileDialog(nullptr, L("导出样式…"), QDir::home().filePath(exportFileName(current->name)), shareFilter());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDefaultSuffix(kShareExtension);
    QStringList message{L("分享样式只包含外观和布局。自定义文字内容、媒体、计划和屏幕分配不会打包。")};
    if (current->background == NimboStyle::media)
        message.append(L("媒体背景会以纯色遮罩导出。"));
    SettingsSheet::addFilePanelNote(panel, message.join(QLatin1Char('\n')));
    // 5.
    QPointer<QFileDialog> guard(panel);
    QPointer<NimboDisplayStyleSettings> self(this);
    SettingsSheet::begin(window(), panel, [self, guard, id](int response) {
        if (!self || !guard || response != QDialog::Accepted || guard->selectedFiles().isEmpty())
            return;
        // Passes the id and not the style found above, so the file holds the style as it is when
        // the panel is accepted.
        self->exportStyle(id, guard->selectedFiles().first());
    });
}

// Returns true only once the file is written. A style that no longer exists gives false without a
// message; a failed conversion or write also shows an alert.
bool NimboDisplayStyleSettings::exportStyle(const QUuid &id, const QString &path)
{
    const std::optional<NimboDisplayStyle> current = style(id);
    if (!current)
        return false;
    NimboDisplayStyle::FormError error;
    const QByteArray data = current->shareData(&error);
    // Empty data is how shareData() reports failure here, and the reason is then in `error`.
    if (data.isEmpty()) {
        showShareError(error.localizedDescription(), L("无法导出样式"));
        return false;
    }
    QString failure;
    // Mode 0600 lets only the file's owner read and write it.
    if (!AtomicFile::write(path, data, 0600, &failure)) {
        showShareError(failure, L("无法导出样式"));
        return false;
    }
    return true;
}

void NimboDisplayStyleSettings::showShareError(const QString &message, const QString &title)
{
    QPointer<NimboDisplayStyleSettings> self(this);
    // Waits for the file panel's sheet to end, as canBeginSheet() refuses a second one. If another
    // sheet is up by then, the message is dropped.
    QTimer::singleShot(0, this, [self, message, title] {
        if (!self || !self->canBeginSheet())
            return;
        auto *alert = new QMessageBox(QMessageBox::Warning, title, title);
        alert->addButton(L("好"), QMessageBox::AcceptRole);
        alert->setInformativeText(message);
        // Keeps a file or style name containing markup characters from being rendered as rich
        // text.
        alert->setTextFormat(Qt::PlainText);
        SettingsAlert::keepRoomForTitle(alert);
        SettingsSheet::begin(self->window(), alert, [](int) {});
    });
}
