#pragma once

#include <QString>

class QInputDialog;
class QLineEdit;

// The question for an online video's address, as the appearance page and the
// style editor ask it; `playbackNote` is the last line of help, which says how
// the video plays where it is asked.
namespace NimboVideoLinkDialog {

QInputDialog *create(const QString &playbackNote);
QLineEdit *field(QInputDialog *dialog);

} // namespace NimboVideoLinkDialog
