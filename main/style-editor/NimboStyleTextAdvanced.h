#pragma once

#include "main/styles/NimboTextConfiguration.h"

#include <QWidget>

class NimboColorWell;
class NimboSlider;
class NimboSwitch;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QToolButton;

// The advanced options of the cover text in the style editor: typeface,
// weight, effect and typewriter, orientation, spacing, decorations, opacity
// and shadow.
class NimboStyleTextAdvanced : public QWidget
{
    Q_OBJECT
public:
    // A slider joined to a whole-number field (a read-only percent label).
    class ValueControl : public QWidget
    {
    public:
        ValueControl(int minimum, int maximum, bool showsPercent, QWidget *parent = nullptr);
        NimboSlider *slider() const { return m_slider; }
        QLineEdit *field() const { return m_field; }
        void setLabel(const QString &label);
        void setValue(double value);
        int value() const;
        void syncField();
        // The field's text as typed; an entry that is no number restores the slider's.
        void commitField();

    private:
        NimboSlider *m_slider;
        QLineEdit *m_field;
        const bool m_showsPercent;
    };

    explicit NimboStyleTextAdvanced(const NimboTextConfiguration &configuration, QWidget *parent = nullptr);

    void apply(NimboTextConfiguration &configuration) const;

    QComboBox *font() const { return m_font; }
    QComboBox *effect() const { return m_effect; }
    QComboBox *orientation() const { return m_orientation; }
    NimboSwitch *loops() const { return m_loops; }
    NimboSwitch *shadowEnabled() const { return m_shadowEnabled; }
    ValueControl *letterSpacing() const { return m_letterSpacing; }
    ValueControl *shadowAngle() const { return m_shadowAngle; }
    ValueControl *opacity() const { return m_opacity; }
    QWidget *speedRow() const { return m_speedRow; }
    QWidget *loopsRow() const { return m_loopsRow; }
    QWidget *intervalRow() const { return m_intervalRow; }
    QString lineSpacingTitle() const;

private:
    void updateDependentControls();

    QComboBox *m_font;
    QComboBox *m_weight;
    QComboBox *m_orientation;
    QList<QToolButton *> m_decorations;
    ValueControl *m_letterSpacing;
    ValueControl *m_lineSpacing;
    ValueControl *m_opacity;
    NimboSwitch *m_shadowEnabled;
    ValueControl *m_shadowAngle;
    NimboColorWell *m_shadowColor;
    QComboBox *m_effect;
    QComboBox *m_speed;
    NimboSwitch *m_loops;
    ValueControl *m_interval;
    QWidget *m_lineSpacingRow = nullptr;
    QWidget *m_speedRow = nullptr;
    QWidget *m_loopsRow = nullptr;
    QWidget *m_intervalRow = nullptr;
};
