#pragma once

#include <QDialog>

#include <functional>

class NimboPINField;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class ScreenReaderAlert;

// The settings window's sheet in which a new restore PIN is chosen: a length
// of 4 or 6 digits and the PIN typed twice. Only matching entries can be
// saved; the opener's `save` stores the PIN and answers whether it did.
class NimboPINSetupSheet : public QDialog
{
    Q_OBJECT
public:
    using Save = std::function<bool(const QString &pin, int length)>;

    NimboPINSetupSheet(int length, bool changing, Save save, QWidget *parent = nullptr);
    ~NimboPINSetupSheet() override;

    NimboPINField *entry() const { return m_entry; }
    NimboPINField *confirmation() const { return m_confirmation; }
    QLabel *status() const { return m_status; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QAbstractButton *lengthSegment(int index) const;
    int length() const;

    // The segmented choice: 0 selects 4 digits, 1 selects 6; other indices do nothing.
    void changeLength(int index);
    void update();
    void savePIN();
    // Empties both fields and ends the sheet.
    void cancelSheet();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    NimboPINField *m_entry;
    NimboPINField *m_confirmation;
    QButtonGroup *m_choice;
    QLabel *m_status;
    ScreenReaderAlert *m_alert;
    QPushButton *m_cancelButton;
    QPushButton *m_saveButton;
    Save m_save;
};
