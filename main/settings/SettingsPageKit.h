#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QToolButton;
class QWidget;
class SettingsCard;

// The builders every settings page and settings-like pane is made of: a page
// is a scroll area on the canvas colour holding a column of sections; a
// section is a caption over content, usually cards of rows; a row is a title
// on the left and a control on the right. The builders return plain widgets
// that the caller keeps, fills, hides and wires.
class SettingsPageKit
{
public:
    // Makes the scroll area a page of the sections (replacing what it showed)
    // and keeps the scroll offset, clamped to the new content.
    static void installSettingsSections(const QList<QWidget *> &sections, QScrollArea *scrollView);
    static void installScrollableGroups(const QList<QWidget *> &groups, QScrollArea *scrollView);

    static QWidget *settingsSection(const QString &title, QWidget *content, QWidget *trailingControl = nullptr,
                                    bool prominent = false);
    static QWidget *settingSection(const QString &title, QWidget *content);
    static QWidget *group(const QString &title, const QList<QWidget *> &rows, int rowSpacing = 12, bool nested = false);
    static QWidget *settingsGroup(const QString &title, const QList<QWidget *> &rows, int rowSpacing = 12,
                                  bool nested = false, bool prominent = false);
    static QWidget *settingsGroup(const QString &title, const QList<QList<QWidget *>> &cards, bool prominent = false);
    // The card of rows shared by the group builders.
    static SettingsCard *card(const QList<QWidget *> &rows, int rowSpacing, bool nested);

    // An empty row for a title and `control` side by side, to be given its
    // horizontal layout: where they do not fit, the control goes beneath.
    static QWidget *wrappingRow(QWidget *control);
    static QWidget *row(const QString &title, QWidget *control, const std::optional<QIcon> &icon = std::nullopt,
                        const std::optional<QString> &detail = std::nullopt);
    // The views side by side, centred vertically, without margins.
    static QWidget *hStack(const QList<QWidget *> &views, int spacing);
    static void configureHint(QLabel *label);
    // A hint that wraps and, unlike configureHint's cap, takes the full row
    // width: the row's layout measures a wrapped label at that width, so a
    // narrower cap would leave it too short or too tall for its lines.
    static QLabel *wrappingHint(const QString &text = QString());
    static QList<QWidget *> separatedSettingsRows(const QList<QWidget *> &rows);
    static void styleShortcutAction(QToolButton *button, const std::optional<QString> &symbol);
    static QWidget *configurationListRow(const QList<QLabel *> &labels, const QList<QWidget *> &controls);
    static QWidget *pageWithPreview(QScrollArea *page, QAbstractButton *button);

    // A label in the secondary text colour of whatever palette it is drawn in.
    static QLabel *secondaryLabel(const QString &text, int size);
};
