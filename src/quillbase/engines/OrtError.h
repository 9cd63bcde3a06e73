#pragma once

#include <QString>
#include <QStringList>

// A failure of the ONNX Runtime binding. The descriptions are fixed texts that are never
// translated: they name the runtime's own state or carry its own message.
class OrtError
{
public:
    enum class Kind { libraryMissing, failure };

    // No candidate library could be bound; `triedPaths` in the order they were tried.
    static OrtError libraryMissing(const QStringList& triedPaths);
    static OrtError failure(const QString& message);

    Kind kind() const { return m_kind; }
    const QStringList& triedPaths() const { return m_triedPaths; }
    const QString& message() const { return m_message; }

    // "找不到 ONNX Runtime 动态库（已尝试 N 个位置）", or the failure's message.
    QString errorDescription() const;
    QString localizedDescription() const { return errorDescription(); }

    bool operator==(const OrtError&) const = default;

private:
    Kind m_kind = Kind::failure;
    QStringList m_triedPaths;
    QString m_message;
};
