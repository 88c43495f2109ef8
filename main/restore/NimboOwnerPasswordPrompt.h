#pragma once

#include "main/restore/RestoreAuthenticationContext.h"

#include <QPointer>
#include <QWidget>

class CoverWindow;
class OwnerAuthentication;
class QLabel;
class QLineEdit;
class QPushButton;

// The program's own password dialog standing in for the system's
// authentication dialog: the reason, the login name and a password field,
// checked by the platform's owner authentication. Wrong passwords may be
// retried; Cancel or Escape fail the check.
class NimboOwnerPasswordPrompt : public QWidget
{
    Q_OBJECT
public:
    NimboOwnerPasswordPrompt(OwnerAuthentication &authentication, const QString &reason);
    ~NimboOwnerPasswordPrompt() override;

    std::function<void(bool success)> onFinish;

    // Shown inside `cover` while covers are up, so it is above them and
    // keeps the keyboard there (centred, clear of its text); otherwise a dialog centred on the screen
    // under the pointer.
    void present(CoverWindow *cover = nullptr);
    void submit();
    void cancel();
    bool isChecking() const { return m_checking; }
    QLineEdit *passwordField() const { return m_password; }
    QLabel *message() const { return m_message; }

    // The context that shows this prompt for RestoreAuthentication.
    class Context;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void end(bool success);
    void showMessage();

    OwnerAuthentication &m_authentication;
    QLineEdit *m_password;
    QLabel *m_message;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    bool m_checking = false;
    bool m_ended = false;
};

class NimboOwnerPasswordPrompt::Context final : public RestoreAuthenticationContext
{
public:
    explicit Context(OwnerAuthentication &authentication) : m_authentication(authentication) {}
    // The cover that hosts the prompt, none while nothing is covered.
    std::function<CoverWindow *()> cover;
    ~Context() override { invalidate(); }
    bool canEvaluate() override;
    void evaluate(const QString &reason, std::function<void(bool)> reply) override;
    void invalidate() override;
    NimboOwnerPasswordPrompt *prompt() const { return m_prompt; }

private:
    OwnerAuthentication &m_authentication;
    QPointer<NimboOwnerPasswordPrompt> m_prompt;
};
