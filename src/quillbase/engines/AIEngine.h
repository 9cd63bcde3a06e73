#pragma once

#include "engines/RecognitionEngine.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <optional>

// Recognition through a remote OpenAI-compatible chat-completions service: one POST with a
// system prompt, an instruction and the picture as a PNG data URL; the first choice's text,
// unfenced, is the result (always high confidence, never repaired or scored).
//
// The request runs on the application's main thread (its event loop carries the network
// I/O); the picture is encoded on the thread pool. Each request has its own network access
// manager, so no cookie, credential or connection carries over from one call to the next.
// The key is sent only to the configured origin: a redirect elsewhere is followed without it.
// The key never comes back out: any text taken from the reply, the formula included, has it
// replaced by "***" (a key shorter than shortestRedactedKey is left, as it would take the
// same letters out of every formula). Cancelling the returned future stops the transfer.
class AIEngine final : public RecognitionEngine
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{90'000};
    // The most reply body read from the service, error bodies and redirects included; a
    // longer one is stopped where it passes the limit.
    static constexpr qint64 maxReplyBytes = 8 * 1024 * 1024;
    // A key echoed back is taken out of what the service says only from this length on.
    static constexpr qsizetype shortestRedactedKey = 8;

    explicit AIEngine(AIConfiguration config);
    AIEngine(AIConfiguration config, QString prompt);

    const AIConfiguration& config() const { return m_config; }
    const QString& prompt() const { return m_prompt; }

    // Limit for the whole request, redirects and body included.
    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The system prompts, sent unchanged and never translated.
    static const QString& defaultSystemPrompt();
    static const QString& handwritingSystemPrompt();

    QString displayName() const override;
    QFuture<RecognitionResult> recognize(const QImage& image) const override;

    // The chat-completions URL for a base URL as the user typed it; none unless the result
    // is an http or https URL with a host.
    static std::optional<QUrl> endpoint(const QString& baseURL);
    // The picture as PNG bytes; none for a null picture or when encoding fails.
    static std::optional<QByteArray> pngData(const QImage& image);
    // Removes Markdown code fences and one pair of outer math delimiters.
    static QString stripFences(const QString& text);

private:
    AIConfiguration m_config;
    QString m_prompt;
    std::chrono::milliseconds m_timeout = defaultTimeout;
};
