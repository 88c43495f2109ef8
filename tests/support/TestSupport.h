#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class UserDefaults;

namespace TestSupport {

// A fresh, empty settings suite for one test (its own domain name).
std::unique_ptr<UserDefaults> freshDefaults();

// The temporary home the test process runs in (XDG folders point inside it).
QString temporaryHome();

// The texts of the labels, fields and buttons inside `root`, built or shown.
QStringList widgetTexts(const QWidget *root);

// A scratch folder unique to the calling test.
QString scratchDirectory();

// The permission bits of a file (st_mode & 07777), -1 when it does not exist.
int fileMode(const QString &path);

// Qt warnings fail the running test unless they match an expectation held
// by one of these.
class ExpectWarning
{
public:
    explicit ExpectWarning(const QString &pattern);
    ~ExpectWarning();
    int matches() const;

private:
    int m_id;
};

void installMessageHandler();

} // namespace TestSupport
