// The about page: the program's icon, name and version, the update row the
// application controller keeps in step, and the product links.
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/shell/Localization.h"
#include "main/updates/NimboUpdateBuildSettings.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Wrapping lines of the page get this width, so they wrap instead of being cut.
constexpr int kAboutTextWidth = 440;

// A null or empty text turns into a dash, so a build that leaves out its number still shows a
// complete line, such as "1.2 (—)", and not an empty pair of brackets.
QString versionText(const char *text)
{
    const QString value = QString::fromUtf8(text);
    return value.isEmpty() ? QStringLiteral("—") : value;
}

// The equal stretch at both ends keeps the widgets together in the middle, whatever the width of
// the page. The returned layout has no parent yet: the caller must add it to another layout, which
// then takes it over along with its widgets.
QHBoxLayout *aboutRow(const QList<QWidget *> &widgets)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget *widget : widgets)
        row->addWidget(widget, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return row;
}

} // namespace

// Tries three sources in order: the bundled icon file, the icon the application already carries
// for its windows, and the menu-bar drawing from the same resource folder.
QIcon NimbrellaSettings::aboutIcon(const QString &resourceFolder)
{
    const QString bundled = resourceFolder + QStringLiteral("/Nimbrella.icns");
    if (QFile::exists(bundled)) {
        const QIcon icon(bundled);
        // A QIcon made from a file is not null even when no image plugin can read that file, so
        // the test is whether it yields a picture at the size the page draws. If it does not, the
        // search goes on to the next source.
        if (!icon.pixmap(80, 80).isNull())
            return icon;
    }
    if (!QApplication::windowIcon().isNull())
        return QApplication::windowIcon();
    return QIcon(resourceFolder + QStringLiteral("/menubar/nimbo.svg"));
}

// The button is made without a parent and gets one when its row joins the page. The action
// receives the clicked button itself, so one static function such as openLink can serve several
// links.
QPushButton *NimbrellaSettings::aboutLinkButton(const QString &title, const std::function<void(QPushButton *)> &action)
{
    auto *button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(settingsFont(12));
    QPalette palette = button->palette();
    // Only the text colour changes, and it is taken from the button's own palette, so a link has
    // the colour the current theme gives to links.
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    // The size hint depends on the font, so the width has to be measured after the font is set
    // above.
    button->setMinimumWidth(button->sizeHint().width() + 10);
    // The button is both sender and context object, so the connection ends with it and the
    // captured pointer is not used after its deletion. An empty action makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, button, [action, button] {
        if (action)
            action(button);
    });
    return button;
}

// The address travels in the button's object name, which buildAboutPage sets right after making
// the button. Renaming a link button therefore changes where it leads.
void NimbrellaSettings::openLink(const QPushButton *button)
{
    const QUrl address(button->objectName(), QUrl::StrictMode);
    // A text without a scheme, such as "docs/page", can be a valid relative URL, so validity alone
    // is not enough. Empty, malformed and scheme-less names all end here without opening anything.
    if (button->objectName().isEmpty() || !address.isValid() || address.scheme().isEmpty())
        return;
    QDesktopServices::openUrl(address);
}

void NimbrellaSettings::checkUpdates()
{
    if (onCheckUpdate)
        onCheckUpdate();
}

void NimbrellaSettings::changeAutomaticUpdate()
{
    // QCheckBox emits clicked after it has changed its state, so isChecked() is already the user's
    // new choice.
    if (onAutomaticUpdateChange)
        onAutomaticUpdateChange(automaticUpdateCheckbox->isChecked());
}

// Call it once for an aboutPage that has no layout yet, since a widget holds a single layout. The
// status label, the check button, the checkbox and the link list are kept in members for use after
// the page is built.
void NimbrellaSettings::buildAboutPage()
{
    auto *stack = new QVBoxLayout;
    stack->setSpacing(10);

    // 1.
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setFixedSize(80, 80);
    icon->setAlignment(Qt::AlignCenter);
    // An icon may give a pixmap smaller than asked for, but the label keeps its fixed 80 by 80 and
    // centres it, so the lines below stay in place.
    icon->setPixmap(aboutIcon(AppPaths::resources()).pixmap(80, 80));
    stack->addWidget(icon, 0, Qt::AlignHCenter);

    // 2.
    auto *name = new QLabel(L("品牌名称"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(settingsFont(22, QFont::DemiBold));
    stack->addWidget(name, 0, Qt::AlignHCenter);

    // 3.
    QLabel *version = wrappingHint(
        L("版本 %@ (%@)", versionText(NIMBRELLA_VERSION), versionText(NIMBRELLA_BUILD_NUMBER)));
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignHCenter);
    version->setFixedWidth(kAboutTextWidth);
    stack->addWidget(version, 0, Qt::AlignHCenter);

    // 4.
    updateStatus = new QLabel;
    updateStatus->setObjectName(QStringLiteral("updateStatus"));
    updateStatus->setTextFormat(Qt::PlainText);
    configureHint(updateStatus);
    // Hidden explicitly, the label stays out of sight when the page itself is shown, until
    // something shows it by name. The layout leaves no room for it meanwhile.
    updateStatus->setHidden(true);
    stack->addWidget(updateStatus, 0, Qt::AlignHCenter);

    // 5.
    checkUpdateButton = new QPushButton;
    // The button is made without a title, so its text has to be set from outside this function.
    checkUpdateButton->setObjectName(QStringLiteral("checkUpdateButton"));
    checkUpdateButton->setFont(settingsFont(13));
    connect(checkUpdateButton, &QPushButton::clicked, this, &NimbrellaSettings::checkUpdates);
    automaticUpdateCheckbox = new QCheckBox(L("自动下载更新"));
    automaticUpdateCheckbox->setObjectName(QStringLiteral("automaticUpdateCheckbox"));
    automaticUpdateCheckbox->setFont(settingsFont(13));
    // clicked comes from the user and not from setChecked, so bringing the box in step with a
    // stored value does not report a change back.
    connect(automaticUpdateCheckbox, &QCheckBox::clicked, this, &NimbrellaSettings::changeAutomaticUpdate);
    stack->addLayout(aboutRow({checkUpdateButton, automaticUpdateCheckbox}));

    // 6.
    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedWidth(150);
    separator->setForegroundRole(QPalette::Mid);
    stack->addWidget(separator, 0, Qt::AlignHCenter);

    // 7. Only the pages this build names.
    const QList<std::pair<QString, const char *>> links{{L("官网"), NIMBRELLA_WEBSITE_URL},
                                                        {QStringLiteral("Twitter / X"), NIMBRELLA_SOCIAL_URL},
                                                        {QStringLiteral("GitHub"), NIMBRELLA_SOURCE_URL}};
    QList<QWidget *> linkRow;
    for (const auto &[title, address] : links) {
        const QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
        // An empty address makes an invalid URL and is skipped, and so is every scheme but https.
        // With only the second address filled in, the row holds one button.
        if (!url.isValid() || url.scheme() != QLatin1String("https"))
            continue;
        QPushButton *button = aboutLinkButton(title, &NimbrellaSettings::openLink);
        // openLink reads this name back with the same strict parsing, so the fully encoded form is
        // stored: spaces and non-ASCII characters survive the trip through text.
        button->setObjectName(url.toString(QUrl::FullyEncoded));
        aboutLinks << button;
        linkRow << button;
    }
    // An empty row would still take up the stack's spacing, so it is added only when at least one
    // link passed the test.
    if (!linkRow.isEmpty())
        stack->addLayout(aboutRow(linkRow));

    // 8. Feedback only when the build names an address.
    QList<QWidget *> actionRow;
    if (!feedbackAddress().isEmpty()) {
        actionRow << aboutLinkButton(L("发送反馈"), [this](QPushButton *) { sendFeedback(); });
        // last() is the button appended just above, so each name must be set before the next
        // button joins the list. These names are plain identifiers: the two actions ignore the
        // button they are given.
        actionRow.last()->setObjectName(QStringLiteral("aboutFeedback"));
    }
    actionRow << aboutLinkButton(L("导出诊断信息…"), [this](QPushButton *) { exportDiagnostics(); });
    actionRow.last()->setObjectName(QStringLiteral("aboutExportDiagnostics"));
    stack->addLayout(aboutRow(actionRow));

    // 9.
    QLabel *credit = wrappingHint(L("为每一次专注之后的休息而作。"));
    credit->setObjectName(QStringLiteral("aboutCredit"));
    credit->setAlignment(Qt::AlignHCenter);
    credit->setFixedWidth(kAboutTextWidth);
    // Centred, the label is not asked its height for its width: a large
    // font takes two lines.
    credit->setMinimumHeight(credit->heightForWidth(kAboutTextWidth));
    stack->addWidget(credit, 0, Qt::AlignHCenter);

    // Centred on the page both ways.
    auto *page = new QVBoxLayout(aboutPage);
    page->addStretch(1);
    // The labels and buttons collected so far have no parent. Adding the stack to a layout
    // installed on aboutPage makes the page their parent, and it deletes them with itself.
    page->addLayout(stack);
    page->addStretch(1);
}
