#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

class QAction;
class QToolButton;

// The settings window's tabs, each a symbol above its title, one button per
// action added. Where the tabs are together wider than the bar, they take a
// second row (and more, evenly filled) rather than leaving any out of sight.
class SettingsTabBar : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsTabBar(QWidget *parent = nullptr);

    QWidget *widgetForAction(QAction *action) const;
    Qt::ToolButtonStyle toolButtonStyle() const { return Qt::ToolButtonTextUnderIcon; }
    void setIconSize(const QSize &size);
    // The width the bar is laid out for before it has one of its own.
    void setAvailableWidth(int width);
    // How many rows the tabs take in `width`.
    int rowsFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void actionEvent(QActionEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QList<QToolButton *>> rows(int width) const;
    int margin() const;
    int spacing() const;
    int rowWidth(const QList<QToolButton *> &row) const;
    void relayout();

    QList<QToolButton *> m_buttons;
    QSize m_iconSize{24, 24};
    int m_availableWidth = 0;
};
