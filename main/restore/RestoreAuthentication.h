#pragma once

#include "main/restore/RestoreAuthenticationContext.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The single gate every restore verification passes, by system
// authentication or by the restore PIN: at most one is open at a time, its
// completion runs exactly once, and late or stale answers are dropped.
class RestoreAuthentication : public QObject
{
    Q_OBJECT
public:
    using ContextFactory = std::function<std::unique_ptr<RestoreAuthenticationContext>()>;
    using Completion = std::function<void(bool success)>;

    explicit RestoreAuthentication(ContextFactory makeContext, QObject *parent = nullptr);
    ~RestoreAuthentication() override;

    // Runs when system authentication cannot be evaluated (records and beeps).
    std::function<void()> onUnavailable;

    bool request(const QString &reason, const std::function<void()> &willPrompt, Completion completion);
    // `present` gets a finish function bound to this request and returns
    // whether it could show a challenge.
    bool requestPIN(const std::function<bool(std::function<void(bool)> finish)> &present, Completion completion);
    void finish(bool success);
    // Ends an open verification as failed, cancelling a prompt on screen.
    void cancel();

    bool isPending() const { return bool(m_completion); }
    RestoreAuthenticationContext *context() const { return m_context.get(); }
    const std::optional<QUuid> &pinRequestID() const { return m_pinRequestID; }

private:
    ContextFactory m_makeContext;
    std::shared_ptr<RestoreAuthenticationContext> m_context;
    Completion m_completion;
    std::optional<QUuid> m_pinRequestID;
};
