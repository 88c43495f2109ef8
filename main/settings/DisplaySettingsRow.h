#pragma once

#include <QWidget>

class QCheckBox;

// A row that acts as its check box as a whole: a press anywhere in it gives
// the check box the keyboard focus, a release inside it clicks the check box.
class DisplaySettingsRow : public QWidget
{
    Q_OBJECT
public:
    explicit DisplaySettingsRow(QCheckBox *checkbox, QWidget *parent = nullptr);

    // The row of one display in a display list: its artwork, its name and the
    // check box named after it.
    static DisplaySettingsRow *forDisplay(const QString &identifier, const QString &name, bool isBuiltIn, bool checked);

    QCheckBox *checkbox() const { return m_checkbox; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCheckBox *m_checkbox;
};
