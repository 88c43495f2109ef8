/*
 * Opens a verification through a system authentication context or a PIN challenge shown by the
 * caller, and brings both to the same finish(). The stored completion doubles as the busy flag:
 * while it is set, both request methods return false and leave it alone. Replies are matched to
 * their request by context identity or by a fresh id, and finish() clears both before calling the
 * completion.
 */
#include "main/restore/RestoreAuthentication.h"

#include <QPointer>

RestoreAuthentication::RestoreAuthentication(ContextFactory makeContext, QObject *parent)
    : QObject(parent), m_makeContext(std::move(makeContext))
{
}

// A pending completion is released without being called.
RestoreAuthentication::~RestoreAuthentication()
{
    if (m_context)
        m_context->invalidate();
}

bool RestoreAuthentication::request(const QString &reason, const std::function<void()> &willPrompt, Completion completion)
{
    // 1.
    if (m_completion)
        return false;
    // 2, 3.
    std::shared_ptr<RestoreAuthenticationContext> context(m_makeContext ? m_makeContext().release() : nullptr);
    if (!context || !context->canEvaluate()) {
        if (onUnavailable)
            onUnavailable();
        return false;
    }
    // 4.
    m_context = context;
    // Set before the prompt starts, so a reply sent from within evaluate() already finds its
    // completion.
    m_completion = std::move(completion);
    if (willPrompt)
        willPrompt();
    // 5. A reply for a context that was replaced or cancelled is dropped.
    QPointer<RestoreAuthentication> self(this);
    // Held weakly, so a context that stores its reply does not keep itself alive.
    std::weak_ptr<RestoreAuthenticationContext> replying = context;
    context->evaluate(reason, [self, replying](bool success) {
        const auto alive = replying.lock();
        if (self && alive && alive == self->m_context)
            self->finish(success);
    });
    return true;
}

bool RestoreAuthentication::requestPIN(const std::function<bool(std::function<void(bool)>)> &present, Completion completion)
{
    // 1.
    if (m_completion)
        return false;
    // 2.
    const QUuid id = QUuid::createUuid();
    m_pinRequestID = id;
    m_completion = std::move(completion);
    // 3. A challenge left from an earlier request cannot end this one.
    QPointer<RestoreAuthentication> self(this);
    const bool shown = present([self, id](bool success) {
        if (self && self->m_pinRequestID == std::optional(id))
            self->finish(success);
    });
    // 4.
    if (!shown) {
        // The completion is dropped uncalled; the false return tells the caller.
        m_completion = nullptr;
        m_pinRequestID.reset();
        return false;
    }
    return true;
}

void RestoreAuthentication::finish(bool success)
{
    m_pinRequestID.reset();
    if (m_context) {
        m_context->invalidate();
        m_context.reset();
    }
    // Moved out and cleared first, so the completion can open a new request without being refused
    // as busy.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(success);
}

void RestoreAuthentication::cancel()
{
    if (m_context)
        m_context->invalidate();
    // With nothing pending, this finds no completion and calls nothing.
    finish(false);
}
