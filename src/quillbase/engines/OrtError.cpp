#include "engines/OrtError.h"

OrtError OrtError::libraryMissing(const QStringList& triedPaths)
{
    OrtError e;
    e.m_kind = Kind::libraryMissing;
    e.m_triedPaths = triedPaths;
    return e;
}

OrtError OrtError::failure(const QString& message)
{
    OrtError e;
    e.m_kind = Kind::failure;
    e.m_message = message;
    return e;
}

QString OrtError::errorDescription() const
{
    switch (m_kind) {
    case Kind::libraryMissing:
        return QStringLiteral("找不到 ONNX Runtime 动态库（已尝试 ") + QString::number(m_triedPaths.size())
            + QStringLiteral(" 个位置）");
    case Kind::failure:
        break;
    }
    return m_message;
}
