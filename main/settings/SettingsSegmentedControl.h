#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of joined segments: select-one (exactly one chosen, like radio
// buttons) or select-any (each segment on or off). `segmentClicked` is the
// user's edit; the setters from code send nothing.
class SettingsSegmentedControl : public QWidget
{
    Q_OBJECT
public:
    enum class Tracking { selectOne, selectAny };

    SettingsSegmentedControl(const QStringList &titles, Tracking tracking, QWidget *parent = nullptr);

    int segmentCount() const;
    // Select-one: the chosen segment, -1 for none.
    int selectedSegment() const;
    void setSelectedSegment(int index);
    bool isSelected(int index) const;
    void setSelected(bool selected, int index);
    QAbstractButton *segment(int index) const;

    // Draws a checkable push or tool button, when on, in the palette's
    // highlight, as the segments here are: the style's own pressed look is
    // barely darker than the button, lost in dark palettes.
    static void showSelection(QAbstractButton *segment);

signals:
    void segmentClicked(int index);

private:
    QButtonGroup *m_group;
};
