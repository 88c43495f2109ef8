/*
 * Builds the prompt for a video address and leaves showing it, reading the answer and deleting it
 * to the caller, since the dialog is made without a parent.
 */
#include "main/media/NimboVideoLinkDialog.h"

#include "main/media/NimboMediaAsset.h"
#include "main/shell/Localization.h"

#include <QInputDialog>
#include <QLineEdit>

namespace NimboVideoLinkDialog {

QInputDialog *create(const QString &playbackNote)
{
    auto *dialog = new QInputDialog;
    dialog->setWindowTitle(L("添加视频链接"));
    dialog->setLabelText(L("添加视频链接") + QStringLiteral("\n\n")
                         + L("粘贴 YouTube 链接或可直接播放的 HTTPS 视频地址，例如 MP4 或 HLS（.m3u8）。")
                         + QStringLiteral("\n\n") + playbackNote);
    dialog->setOkButtonText(L("添加"));
    dialog->setCancelButtonText(L("取消"));
    if (QLineEdit *line = field(dialog)) {
        line->setPlaceholderText(QString::fromLatin1(NimboMediaAsset::kSampleVideoLink));
        line->setAccessibleName(L("视频链接"));
        line->setMinimumWidth(340);
    }
    return dialog;
}

// Looks the line edit up by type among the dialog's children; null when there is none, which
// create() allows for.
QLineEdit *field(QInputDialog *dialog) { return dialog->findChild<QLineEdit *>(); }

} // namespace NimboVideoLinkDialog
