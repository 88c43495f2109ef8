#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;
class SettingsTabBar;
class QWidget;

// The settings window's toolbar tabs as a tab list for the keyboard and for
// assistive technology: the chosen tab is the list's one Tab stop, the arrow
// keys (and Home, End) choose among the tabs, and Ctrl+Tab, Ctrl+Shift+Tab,
// Ctrl+Page Down and Ctrl+Page Up change the page from anywhere in the window.
// The toolbar is a page tab list, each tab a page tab that is selected while
// its page shows.
class SettingsTabKeys : public QObject
{
    Q_OBJECT
public:
    // Call once every tab is in the toolbar.
    SettingsTabKeys(SettingsTabBar *toolbar, QActionGroup *tabs, QWidget *window);

    // Chooses the tab `step` places after the chosen one (before it when
    // negative), wrapping around; with `focus` the keyboard focus follows.
    void step(int step, bool focus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buttonOf(QAction *tab) const;
    int chosenIndex() const;
    void choose(int index, bool focus);
    // Only the chosen tab takes Tab.
    void updateFocusStops();

    QPointer<SettingsTabBar> m_toolbar;
    QPointer<QActionGroup> m_tabs;
};
