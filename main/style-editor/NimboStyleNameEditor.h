#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

// The small sheet that asks for a style's new name; it confirms only a name
// that is not empty once white space is trimmed.
class NimboStyleNameEditor : public QDialog
{
    Q_OBJECT
public:
    explicit NimboStyleNameEditor(const QString &currentName, QWidget *parent = nullptr);

    // Begins the sheet on the window; the completion gets the trimmed name on save only.
    static NimboStyleNameEditor *present(QWidget *window, const QString &currentName,
                                         std::function<void(const QString &)> completion);

    QString name() const;
    QLineEdit *nameField() const { return m_nameField; }
    QPushButton *saveButton() const { return m_saveButton; }
    void saveName();
    void cancelName();

private:
    QLineEdit *m_nameField;
    QPushButton *m_saveButton;
};
