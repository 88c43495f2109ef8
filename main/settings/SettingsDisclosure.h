#pragma once

#include "main/settings/SettingsCard.h"

#include <QIcon>

#include <functional>

class QToolButton;

// A card with a title button that shows or hides the sections under it.
// Only the user's presses report through onExpansionChange; an owner that
// sets isExpanded calls updateDisclosure to show it.
class SettingsDisclosure : public SettingsCard
{
    Q_OBJECT
public:
    SettingsDisclosure(const QString &title, const QList<QWidget *> &sections, QWidget *trailingAccessory = nullptr,
                       QWidget *parent = nullptr);

    QToolButton *toggle() const { return m_toggle; }
    QWidget *details() const { return m_details; }
    std::function<void(bool)> onExpansionChange;
    bool isExpanded = false;

    void updateDisclosure();
    void toggleDisclosure();

    static const QIcon &collapsedIcon();
    static const QIcon &expandedIcon();

private:
    QToolButton *m_toggle;
    QWidget *m_details;
};
