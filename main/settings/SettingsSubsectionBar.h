#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QGridLayout;

// One section button of a SettingsSubsectionBar: tinted while it shows the
// current section; the left and right arrows move focus and selection.
class SectionButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SectionButton(const QString &title, QWidget *parent = nullptr);

    std::function<void(int step)> onMove;
    bool isCurrent = false;

    void refreshAppearance();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// A strip of section buttons over a divider that switches between the
// sub-sections of one tab, with an optional control at its right end in a
// full or, where room is short, a compact form. Only user choices call
// onSelectionChange; the owner shows the content.
class SettingsSubsectionBar : public QWidget
{
    Q_OBJECT
public:
    enum class AccessoryLayout { hidden, inline_, compact };

    SettingsSubsectionBar(const QStringList &titles, const QString &accessibilityLabel, QWidget *trailingAccessory,
                          QWidget *compactTrailingAccessory, std::function<void(int)> onSelectionChange,
                          QWidget *parent = nullptr);

    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);

    bool showsTrailingAccessory = true;
    std::optional<AccessoryLayout> accessoryLayout() const { return m_accessoryLayout; }
    // Decides the accessory form again (after showsTrailingAccessory or the
    // room changed); also runs at every resize.
    void updateAccessoryLayout();

    const QList<SectionButton *> &buttons() const { return m_buttons; }
    QWidget *tabRow() const { return m_tabRow; }

    // Places the bar at the top of the container and the content 4 below it,
    // filling the rest.
    void install(QWidget *above, QWidget *in);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void choose(SectionButton *button);
    void updateSelection();

    std::function<void(int)> m_onSelectionChange;
    QList<SectionButton *> m_buttons;
    QWidget *m_tabRow;
    QFrame *m_divider;
    QGridLayout *m_header;
    QPointer<QWidget> m_trailingAccessory;
    QPointer<QWidget> m_compactTrailingAccessory;
    std::optional<AccessoryLayout> m_accessoryLayout;
    int m_selectedIndex = 0;
};
