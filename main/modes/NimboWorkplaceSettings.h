#pragma once

#include "main/modes/NimboWorkplace.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The settings card of workplaces (shown as "场景"): whether the connected
// displays match a saved one, saving or updating it, and the saved ones with
// their icon, a warning for deleted styles, the matched badge and delete.
// It owns no data: the controller pushes state in and the callbacks report.
class NimboWorkplaceSettings : public QWidget
{
    Q_OBJECT
public:
    explicit NimboWorkplaceSettings(QWidget *parent = nullptr);

    void sync(const std::optional<NimboWorkplace> &matched, int displayCount, bool canSave,
              const QList<NimboWorkplace> &profiles, const QSet<QUuid> &styles, bool canDelete);

    QLabel *status() const { return m_status; }
    QLabel *summary() const { return m_summary; }
    QPushButton *saveButton() const { return m_save; }
    QWidget *profilesList() const { return m_profilesList; }
    // The rows as built, in order (for their buttons).
    QList<QWidget *> rows() const;
    const QSet<QUuid> &profilesWithMissingStyles() const { return m_profilesWithMissingStyles; }

    std::function<void()> onSave;
    std::function<void(const QUuid &)> onDelete;
    std::function<void(const QUuid &, NimboWorkplace::Icon)> onChangeIcon;

    // The icon menu of a row's icon button (popped up by selectIcon).
    QMenu *makeIconMenu(const QUuid &id);

public slots:
    void saveClicked();
    void deleteClicked();
    void selectIcon();
    void changeIcon();

private:
    QWidget *makeRow(const NimboWorkplace &workplace, bool matched, bool missingStyles);

    QLabel *m_status;
    QLabel *m_summary;
    QPushButton *m_save;
    QWidget *m_profilesList;
    QVBoxLayout *m_profilesLayout;
    QList<NimboWorkplace> m_profiles;
    std::optional<QUuid> m_matchedID;
    QSet<QUuid> m_profilesWithMissingStyles;
    bool m_canDelete = false;
    bool m_synced = false;
};
