#include "main/restore/NimboOwnerPasswordPrompt.h"

#include "main/covers/CoverWindow.h"
#include "main/restore/OpeningClickGuard.h"
#include "main/shell/Localization.h"
#include "platform/OwnerAuthentication.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

NimboOwnerPasswordPrompt::NimboOwnerPasswordPrompt(OwnerAuthentication &authentication, const QString &reason)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
    , m_authentication(authentication)
{
    setWindowTitle(L("验证身份"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(10);
    auto *reasonLabel = new QLabel(L("Nimbrella 正在尝试%@。", {reason}));
    reasonLabel->setTextFormat(Qt::PlainText);
    reasonLabel->setWordWrap(true);
    QFont bold = reasonLabel->font();
    bold.setWeight(QFont::DemiBold);
    reasonLabel->setFont(bold);
    layout->addWidget(reasonLabel);
    auto *user = new QLabel(L("用户：%@", {m_authentication.userName()}));
    user->setTextFormat(Qt::PlainText);
    layout->addWidget(user);
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(L("密码"));
    m_password->setPlaceholderText(L("密码"));
    layout->addWidget(m_password);
    m_message = new QLabel;
    m_message->setTextFormat(Qt::PlainText);
    m_message->setStyleSheet(QStringLiteral("color: #b02136"));
    // Takes room only with something to say: on a small cover at a large
    // scale the prompt then still fits between the clock and the text.
    m_message->hide();
    layout->addWidget(m_message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(L("取消"));
    m_ok = new QPushButton(L("好"));
    m_ok->setDefault(true);
    // Reached by Tab, never by a click, which would take the keyboard from
    // the password field whichever button clicked.
    m_cancel->setFocusPolicy(Qt::TabFocus);
    m_ok->setFocusPolicy(Qt::TabFocus);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    setFixedWidth(360);
    connect(m_ok, &QPushButton::clicked, this, &NimboOwnerPasswordPrompt::submit);
    connect(m_cancel, &QPushButton::clicked, this, &NimboOwnerPasswordPrompt::cancel);
    auto *opening = new OpeningClickGuard(this);
    opening->watch(m_cancel);
    opening->watch(m_ok);
    connect(m_password, &QLineEdit::returnPressed, this, &NimboOwnerPasswordPrompt::submit);
}

NimboOwnerPasswordPrompt::~NimboOwnerPasswordPrompt()
{
    // The typed password leaves no copy in the field.
    m_password->clear();
    // Taken away with its cover: the check fails rather than stay open with
    // nothing to answer it (after this turn, outside the cover's teardown).
    if (!m_ended && onFinish)
        QMetaObject::invokeMethod(qApp, [finish = std::move(onFinish)] { finish(false); }, Qt::QueuedConnection);
}

void NimboOwnerPasswordPrompt::present(CoverWindow *cover)
{
    if (cover) {
        // A separate window would sit under full-screen covers on most window
        // managers; inside the cover it is seen and typed into.
        setWindowFlags(Qt::Widget);
        setAttribute(Qt::WA_TranslucentBackground);
        cover->addControl(this);
        cover->passwordPrompt = this;
        adjustSize();
        // Centred, moved clear of the cover's text and clock as the PIN
        // challenge is.
        setGeometry(cover->clearOfArtwork(QRect(cover->rect().center() - QPoint(width() / 2, height() / 2), size())));
        show();
        cover->makeKey();
        m_password->setFocus();
        return;
    }
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
    m_password->setFocus();
}

void NimboOwnerPasswordPrompt::submit()
{
    if (m_checking || m_ended)
        return;
    QByteArray password = m_password->text().toUtf8();
    m_password->clear();
    m_checking = true;
    m_ok->setEnabled(false);
    m_message->clear();
    QPointer<NimboOwnerPasswordPrompt> self(this);
    m_authentication.authenticate(std::move(password), [self](OwnerAuthentication::Result result) {
        if (!self || self->m_ended)
            return;
        self->m_checking = false;
        self->m_ok->setEnabled(true);
        switch (result) {
        case OwnerAuthentication::Result::accepted: self->end(true); break;
        case OwnerAuthentication::Result::refused:
            self->m_message->setText(L("密码不正确，请重试。"));
            self->showMessage();
            self->m_password->setFocus();
            break;
        case OwnerAuthentication::Result::unavailable: self->end(false); break;
        }
    });
}

void NimboOwnerPasswordPrompt::showMessage()
{
    if (!m_message->isHidden())
        return;
    m_message->show();
    adjustSize();
    // Grown inside its cover: kept clear of the text and clock again.
    if (auto *cover = qobject_cast<CoverWindow *>(parentWidget()))
        setGeometry(cover->clearOfArtwork(QRect(pos(), size())));
}

void NimboOwnerPasswordPrompt::cancel() { end(false); }

void NimboOwnerPasswordPrompt::end(bool success)
{
    if (m_ended)
        return;
    m_ended = true;
    auto finish = std::move(onFinish);
    onFinish = nullptr;
    close();
    if (finish)
        finish(success);
}

void NimboOwnerPasswordPrompt::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NimboOwnerPasswordPrompt::closeEvent(QCloseEvent *event)
{
    if (!m_ended) {
        m_ended = true;
        auto finish = std::move(onFinish);
        onFinish = nullptr;
        if (finish)
            finish(false);
    }
    QWidget::closeEvent(event);
}

void NimboOwnerPasswordPrompt::paintEvent(QPaintEvent *event)
{
    if (isWindow()) {
        QWidget::paintEvent(event);
        return;
    }
    // Inside a cover: a card of the window colour, outlined so that it reads
    // on any backdrop.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(card, palette().color(QPalette::Window));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawPath(card);
}

bool NimboOwnerPasswordPrompt::Context::canEvaluate()
{
    return m_authentication.canAuthenticate();
}

void NimboOwnerPasswordPrompt::Context::evaluate(const QString &reason, std::function<void(bool)> reply)
{
    auto *prompt = new NimboOwnerPasswordPrompt(m_authentication, reason);
    prompt->onFinish = std::move(reply);
    m_prompt = prompt;
    prompt->present(cover ? cover() : nullptr);
}

void NimboOwnerPasswordPrompt::Context::invalidate()
{
    if (NimboOwnerPasswordPrompt *prompt = m_prompt.data()) {
        prompt->onFinish = nullptr;
        prompt->m_ended = true;
        prompt->close();
    }
    m_prompt.clear();
}
