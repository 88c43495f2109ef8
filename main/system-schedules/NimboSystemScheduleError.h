#pragma once

#include <QString>

#include <exception>

// What a system-schedule operation that failed tells its caller: a text for
// the person and a number for the diagnostics log.
class NimboSystemFailure : public std::exception
{
public:
    virtual QString description() const = 0;
    virtual int code() const = 0;
    const char *what() const noexcept override { return "system schedule failure"; }
};

// Errors of the schedule store. `file` stands for the platform's own read,
// decode and write errors, whose text comes with them.
class NimboSystemScheduleError : public NimboSystemFailure
{
public:
    enum class Kind { invalidRule, ruleNotFound, requiresMorvitHandoff, staleOccurrence, invalidDelay, storage,
                      tooManyRules, file };

    explicit NimboSystemScheduleError(Kind kind, QString detail = QString(), int code = 0)
        : m_kind(kind), m_detail(std::move(detail)), m_fileCode(code) {}

    Kind kind() const { return m_kind; }
    QString description() const override;
    int code() const override { return m_kind == Kind::file ? m_fileCode : int(m_kind); }
    // What went wrong with the file, in the program's words.
    const QString &detail() const { return m_detail; }
    // The schedule file could not be read, and the store has said so in the
    // log already.
    bool isReportedUnreadableFile() const { return m_reportedUnreadable; }
    NimboSystemScheduleError reported() const
    {
        NimboSystemScheduleError e = *this;
        e.m_reportedUnreadable = true;
        return e;
    }

private:
    Kind m_kind;
    QString m_detail;
    int m_fileCode;
    bool m_reportedUnreadable = false;
};

// Errors of carrying an action out, of the take-over and of the clean-up.
class NimboSystemRunnerError : public NimboSystemFailure
{
public:
    enum class Kind { actionRejected, unavailable, timedOut, wifiUnavailable, automationPermission, lockPermission,
                      lockNotConfirmed, loadFailed, unloadFailed, morvitRunning, invalidMorvitJob, migrationConflict,
                      migrationRollback, invalidLegacyJob };

    explicit NimboSystemRunnerError(Kind kind, int status = 0, QString reason = QString())
        : m_kind(kind), m_status(status), m_reason(std::move(reason)) {}

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString description() const override;
    int code() const override { return m_kind == Kind::actionRejected ? m_status : int(m_kind); }

private:
    Kind m_kind;
    int m_status;
    // Why an action is unavailable, when the platform says; what did not
    // happen, for a rejected action.
    QString m_reason;
};
