// The general page's last group: switching local automation on, what each
// assistant client needs to start this program as its tool server, and the
// connection test that proves a client reaches it.
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsControls.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

namespace {

// In seconds; testAutomationConnection multiplies it by 1000 for the timer, giving 120000
// milliseconds.
constexpr int kConnectionTestSeconds = 120;

// The switch has no default, so a compiler can warn when a new client lacks a title. The empty
// string after it is for values outside the enumeration.
QString pickerTitle(NimboAutomationClient client)
{
    switch (client) {
    case NimboAutomationClient::codexDesktop: return QStringLiteral("Codex Desktop");
    case NimboAutomationClient::codexCLI: return QStringLiteral("Codex CLI");
    case NimboAutomationClient::claudeDesktop: return QStringLiteral("Claude Desktop");
    case NimboAutomationClient::claudeCLI: return QStringLiteral("Claude Code CLI");
    case NimboAutomationClient::antigravity: return QStringLiteral("Google Antigravity");
    }
    return QString();
}

// The title names the kind of text connectionContent returns for the client: a bare path, a shell
// command or a JSON configuration. The two must change together.
QString copyTitle(NimboAutomationClient client)
{
    switch (client) {
    case NimboAutomationClient::codexDesktop: return L("复制程序路径");
    case NimboAutomationClient::codexCLI:
    case NimboAutomationClient::claudeCLI: return L("复制连接命令");
    case NimboAutomationClient::claudeDesktop:
    case NimboAutomationClient::antigravity: return L("复制连接配置");
    }
    return QString();
}

// Must name the same clients as the JSON branch of connectionContent, since the paste advice and
// the merge hint rely on it.
bool usesJSON(NimboAutomationClient client)
{
    return client == NimboAutomationClient::claudeDesktop || client == NimboAutomationClient::antigravity;
}

QString pasteAdvice(NimboAutomationClient client)
{
    if (client == NimboAutomationClient::codexDesktop)
        return L("粘贴到 Codex 的「命令」栏，参数另填 --mcp。");
    if (usesJSON(client))
        return L("粘贴到上述 JSON 配置文件，保留已有配置。");
    // Whatever is neither Codex Desktop nor a JSON client ends here, so a client added later gets
    // the terminal advice unless it is given its own case.
    return L("粘贴到 Mac 的「终端」，按回车执行。");
}

// Puts the text on the clipboard; false when it did not take it.
bool copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    // Clearing first lets the comparison below tell a new copy from the same text left by an
    // earlier one. The text is read back because setText returns no result.
    clipboard->clear();
    clipboard->setText(text);
    return clipboard->text() == text;
}

QLabel *secondaryHint(const QString &text = QString())
{
    QLabel *label = SettingsPageKit::wrappingHint(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

// The picker is filled in this order and selectedAutomationClient turns its index back into a
// client through the same list, so the order may change but both must keep using this function.
// The list must not become empty, since first() is the fallback there.
QList<NimboAutomationClient> NimbrellaSettings::availableAutomationClients()
{
    return {NimboAutomationClient::codexDesktop, NimboAutomationClient::codexCLI, NimboAutomationClient::claudeDesktop,
            NimboAutomationClient::claudeCLI, NimboAutomationClient::antigravity};
}

// Status messages use this longer name where one setup covers two products; the picker keeps the
// short title.
QString NimbrellaSettings::automationClientName(NimboAutomationClient client)
{
    return client == NimboAutomationClient::antigravity ? L("Google Antigravity（桌面版和 CLI）") : pickerTitle(client);
}

// Returns just what goes on the clipboard. For Codex CLI and /opt/app/run that is: codex mcp add
// nimbrella -- '/opt/app/run' --mcp. The "--" ends the client's own options, so --mcp is passed on
// to this program.
std::optional<QString> NimbrellaSettings::connectionContent(NimboAutomationClient client, const QString &executable)
{
    switch (client) {
    case NimboAutomationClient::codexDesktop: return executable;
    case NimboAutomationClient::codexCLI:
    case NimboAutomationClient::claudeCLI: {
        const QString prefix = client == NimboAutomationClient::codexCLI
            ? QStringLiteral("codex mcp add nimbrella")
            : QStringLiteral("claude mcp add --transport stdio --scope user nimbrella");
        // One single-quoted shell word whatever the path holds.
        QString quoted = executable;
        // Inside single quotes a shell takes every character literally except the quote itself.
        // Each one therefore closes the word, adds an escaped quote and opens the word again:
        // /opt/it's/run becomes '/opt/it'\''s/run'. Spaces and dollar signs need nothing more.
        quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
        return prefix + QStringLiteral(" -- '") + quoted + QStringLiteral("' --mcp");
    }
    case NimboAutomationClient::claudeDesktop:
    case NimboAutomationClient::antigravity: {
        // The path goes in as it is, with no shell quoting: the JSON writer escapes what it must,
        // and the argument is a separate list element.
        const QJsonObject server{{QStringLiteral("command"), executable},
                                 {QStringLiteral("args"), QJsonArray{QStringLiteral("--mcp")}}};
        const QJsonObject root{{QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("nimbrella"), server}}}};
        // Qt writes sorted keys, leaves "/" alone and indents by four.
        const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented).trimmed();
        // An empty result becomes nullopt, which copyAutomationCommand reports as a failed copy,
        // so an empty text is not offered as a configuration.
        return json.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(json));
    }
    }
    return std::nullopt;
}

QString NimbrellaSettings::connectionHint(NimboAutomationClient client)
{
    switch (client) {
    case NimboAutomationClient::codexDesktop:
        return L("在 Codex 打开「设置 → MCP 服务器 → 添加服务器」。名称填 nimbrella，类型选 STDIO。把复制的路径粘贴到「命令」，在「参数」添加 --mcp。保存并按提示重启。");
    case NimboAutomationClient::claudeDesktop:
        return L("在 Claude Desktop 打开「设置 → 开发者 → 编辑配置」，找到 claude_desktop_config.json。保存后重启 Claude，在「Code」页打开本机会话。");
    case NimboAutomationClient::antigravity:
        return L("在 Antigravity 的 MCP 设置里打开 mcp_config.json。CLI 用户可编辑 ~/.gemini/config/mcp_config.json。保存后重新打开 Antigravity。");
    case NimboAutomationClient::codexCLI:
    case NimboAutomationClient::claudeCLI:
        // The two command-line clients share these steps, and only the name of the program to
        // reopen differs.
        return L("打开 Mac 的「终端」，在命令提示符后粘贴并按回车。设置成功后，重新打开 %@，在本机会话中输入 /mcp，查看 nimbrella 是否已连接。",
                 pickerTitle(client));
    }
    return QString();
}

QString NimbrellaSettings::automationExecutable() const
{
    // A set executablePath decides alone, even when it returns an empty path; the running
    // program's own file is used only when no function is set.
    return executablePath ? executablePath() : QCoreApplication::applicationFilePath();
}

bool NimbrellaSettings::hasAutomationExecutable() const
{
    const QFileInfo file(automationExecutable());
    // Directories often carry the execute bit as well, so isFile() is needed beside
    // isExecutable(). The file is looked up again on each call, so a program moved or removed
    // since the last check is noticed.
    return !file.filePath().isEmpty() && file.isFile() && file.isExecutable();
}

// Creates all the controls first, then calls syncAutomation to fill in their texts, and only then
// arranges them in rows. The status labels start hidden and appear after a copy or a test.
QWidget *NimbrellaSettings::automationGroup()
{
    automationToggle = new NimboSwitch;
    automationToggle->setAccessibleName(L("允许本机工具控制"));
    connect(automationToggle, &NimboSwitch::clicked, this, [this](bool on) {
        if (onAutomationChange)
            onAutomationChange(on);
    });
    automationHint = secondaryHint();

    automationClientPicker = new QComboBox;
    automationClientPicker->setFont(settingsFont(13));
    automationClientPicker->setAccessibleName(L("AI 助手"));
    for (NimboAutomationClient client : availableAutomationClients())
        automationClientPicker->addItem(pickerTitle(client));
    connect(automationClientPicker, qOverload<int>(&QComboBox::activated), this,
            &NimbrellaSettings::changeAutomationClient);

    automationCopyButton = new QPushButton;
    automationCopyButton->setFont(settingsFont(13));
    connect(automationCopyButton, &QPushButton::clicked, this, &NimbrellaSettings::copyAutomationCommand);
    // As wide as its widest title, so it keeps its size when the client changes.
    int width = 0;
    for (NimboAutomationClient client : availableAutomationClients()) {
        // Each title is set on the real button so that its font and style count in the
        // measurement. The loop leaves the last client's title behind; syncAutomation below puts
        // the selected client's title back.
        automationCopyButton->setText(copyTitle(client));
        width = std::max(width, automationCopyButton->sizeHint().width());
    }
    automationCopyButton->setFixedWidth(width);

    automationTestButton = new QPushButton(L("测试连接"));
    automationTestButton->setFont(settingsFont(13));
    connect(automationTestButton, &QPushButton::clicked, this, &NimbrellaSettings::testAutomationConnection);
    automationTestStatus = secondaryHint();
    automationTestStatus->hide();

    auto *exampleButton = new QPushButton(L("复制查询示例"));
    exampleButton->setFont(settingsFont(13));
    connect(exampleButton, &QPushButton::clicked, this, &NimbrellaSettings::copyAutomationReadExample);

    automationConnectHint = secondaryHint();
    automationMergeHint = secondaryHint();
    automationCopyStatus = secondaryHint();
    automationCopyStatus->hide();
    automationExampleStatus = secondaryHint();
    automationExampleStatus->hide();

    // The picker and the copy button share one row, so they are wrapped in a single widget. Its
    // margins are zero, so it adds no indent of its own.
    auto *clientControls = new QWidget;
    auto *clientLayout = new QHBoxLayout(clientControls);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(8);
    clientLayout->addWidget(automationClientPicker, 0, Qt::AlignVCenter);
    clientLayout->addWidget(automationCopyButton, 0, Qt::AlignVCenter);

    // Starts switched off, with the copy and test buttons disabled, until a later call brings the
    // real state. It reads the picker and writes to the hints and buttons, so it cannot move above
    // their creation.
    syncAutomation(false, false);

    return settingsGroup(
        L("连接 AI 助手（MCP）"),
        QList<QWidget *>{
            secondaryHint(L("连接后，你可以在这台 Mac 的 AI 对话里查看 Nimbrella 的计划、创建提醒等。")),
            rowWithHint(row(L("1. 允许本机连接"), automationToggle), automationHint),
            rowWithHint(row(L("2. 设置 AI 助手"), clientControls), automationConnectHint,
                        {automationMergeHint, automationCopyStatus}),
            rowWithHint(row(L("3. 验证连接"), automationTestButton),
                        secondaryHint(L("完成上一步后，点击「测试连接」。将复制的消息粘贴到所选助手的本机聊天框并发送，再回这里查看结果。")),
                        {automationTestStatus}),
            rowWithHint(row(L("连接后可以这样问"), exampleButton),
                        secondaryHint(L("用 Nimbrella 列出今天剩下的系统计划。")),
                        {secondaryHint(L("用 Nimbrella 创建一个明天上午 9 点的提醒，内容是「查看日程」。")),
                         automationExampleStatus})},
        12, false, true);
}

NimboAutomationClient NimbrellaSettings::selectedAutomationClient() const
{
    const QList<NimboAutomationClient> choices = availableAutomationClients();
    const int index = automationClientPicker->currentIndex();
    // With no selection the index is -1 and the first client is used, so callers get a client in
    // every case and need no check.
    return index >= 0 && index < choices.size() ? choices[index] : choices.first();
}

// Brings the group in step with the service state. failed changes only the hint; whether the
// buttons work depends on enabled and on a program file that can be run.
void NimbrellaSettings::syncAutomation(bool enabled, bool failed)
{
    // 1.
    automationToggle->setChecked(enabled);
    // 2.
    automationHint->setText(failed ? L("无法开启本机自动化。请确认只运行了一个岚帷实例，再重试。")
                                   : L("开启后，本机同一账户下连接的 AI 助手可以控制岚帷。结束休息仍遵循恢复验证设置。"));
    // 3.
    const bool usable = enabled && hasAutomationExecutable();
    automationCopyButton->setEnabled(usable);
    automationTestButton->setEnabled(usable);
    if (!usable) {
        // 4.
        automationTestTimer.reset();
        // Without a marked client, showAutomationConnectionVerified drops an answer that arrives
        // after automation was switched off. The timer goes as well, so no timeout text is written
        // for a test that was called off.
        testingAutomationClient.reset();
        automationTestStatus->hide();
        automationCopyStatus->hide();
    }
    // Runs in both cases, so the steps for the chosen client can be read before the connection is
    // allowed.
    updateAutomationGuide();
}

void NimbrellaSettings::updateAutomationGuide()
{
    const NimboAutomationClient client = selectedAutomationClient();
    automationCopyButton->setText(copyTitle(client));
    automationConnectHint->setText(connectionHint(client));
    automationMergeHint->setText(usesJSON(client)
                                     ? L("配置文件为空或只有 {} 时，粘贴完整配置。已有配置时，只将 nimbrella 条目合并到 mcpServers，保留其他内容。")
                                     : QString());
    // Clients without a JSON file get an empty text, and hiding the label then avoids a blank line
    // in the group.
    automationMergeHint->setVisible(!automationMergeHint->text().isEmpty());
}

void NimbrellaSettings::changeAutomationClient()
{
    automationCopyStatus->hide();
    automationExampleStatus->hide();
    updateAutomationGuide();
    // The test result belongs to one client. After a test of Codex CLI, choosing Claude Desktop
    // hides the status and going back shows it again, with whatever text it has by then. With no
    // test the optional is empty and equals no client, so the label stays hidden.
    automationTestStatus->setVisible(testingAutomationClient == selectedAutomationClient());
}

// The program file is checked again at the click, because the button's state dates from the last
// syncAutomation and the file may have gone since.
void NimbrellaSettings::copyAutomationCommand()
{
    // 1.
    if (!automationCopyButton->isEnabled() || !hasAutomationExecutable())
        return;
    // 2.
    automationExampleStatus->hide();
    automationCopyStatus->show();
    const NimboAutomationClient client = selectedAutomationClient();
    // 3. has no counterpart here: nothing runs from a quarantine copy.
    // 4.
    const std::optional<QString> content = connectionContent(client, automationExecutable());
    // Both missing content and a clipboard that did not take the text lead to the same failure
    // message.
    if (content && copyToClipboard(*content))
        automationCopyStatus->setText(L("已复制。%@", pasteAdvice(client)));
    else
        automationCopyStatus->setText(L("复制失败，请重试。"));
}

// Asks the callback for a test code, puts a message with that code on the clipboard and waits. The
// answer comes in through showAutomationConnectionVerified, or the timer reports that none came.
void NimbrellaSettings::testAutomationConnection()
{
    // 1.
    const NimboAutomationClient client = selectedAutomationClient();
    if (!onAutomationConnectionTest)
        return;
    // 2.
    const std::optional<QString> code = onAutomationConnectionTest(client);
    // Without a code no test starts, and the labels, the marked client and any running timer stay
    // as they were.
    if (!code)
        return;
    // 3.
    testingAutomationClient = client;
    automationCopyStatus->hide();
    automationExampleStatus->hide();
    // 4, 5.
    const QString name = automationClientName(client);
    // When the clipboard refuses the text, the message shows the code itself, so the user can
    // still type the request by hand.
    automationTestStatus->setText(copyToClipboard(L("请用 Nimbrella 的 test_connection 工具验证连接，测试码是 %@。", *code))
                                      ? L("已复制测试指令。请在 %@ 的本机对话中粘贴并发送。", name)
                                      : L("请在 %@ 的本机对话中用测试码 %@ 验证连接。", {name, *code}));
    automationTestStatus->show();
    // 6. The client stays marked, so a late answer still shows as received.
    automationTestTimer = m_clock.createTimer();
    automationTestTimer->setSingleShot(true);
    // The timeout replaces only the text and leaves testingAutomationClient set. An answer after
    // 130 seconds therefore still passes the check in showAutomationConnectionVerified and
    // overwrites this message.
    connect(automationTestTimer.get(), &ClockTimer::timeout, this, [this] {
        automationTestStatus->setText(L("未收到测试响应。请检查连接配置，重开客户端并重试。"));
    });
    automationTestTimer->start(kConnectionTestSeconds * 1000);
}

void NimbrellaSettings::showAutomationConnectionVerified(NimboAutomationClient client)
{
    // An answer for a client other than the marked one is ignored, and so is any answer when none
    // is marked, since an empty optional differs from every client.
    if (testingAutomationClient != client)
        return;
    // Dropping the timer keeps a pending timeout from overwriting the success text. The client
    // stays marked, so changeAutomationClient can show the result again; if another client is
    // selected now, the label is updated while hidden.
    automationTestTimer.reset();
    automationTestStatus->setText(L("已收到 %@ 对话发回的连接测试。", automationClientName(client)));
}

void NimbrellaSettings::copyAutomationReadExample()
{
    // The same translation key as the example shown in automationGroup, so the copied sentence
    // matches the visible one in each language. If one is reworded, the other must be too.
    const bool copied = copyToClipboard(L("用 Nimbrella 列出今天剩下的系统计划。"));
    // The two copy messages take turns: each copy action hides the other's label, so an old result
    // is not read as the new one.
    automationCopyStatus->hide();
    automationExampleStatus->setText(copied ? L("已复制示例。请粘贴到 AI 助手的聊天框并发送。") : L("复制失败，请重试。"));
    automationExampleStatus->show();
}
