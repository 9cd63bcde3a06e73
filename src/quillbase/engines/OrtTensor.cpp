#include "engines/OrtTensor.h"

std::optional<OrtDataType> OrtDataTypes::fromRawValue(qint32 raw)
{
    switch (raw) {
    case 1:
        return OrtDataType::Float;
    case 7:
        return OrtDataType::Int64;
    case 9:
        return OrtDataType::Bool;
    default:
        return std::nullopt;
    }
}

OrtTensor OrtTensor::withFloats(const QList<qint64>& shape, const QList<float>& floats)
{
    OrtTensor t;
    t.shape = shape;
    t.type = OrtDataType::Float;
    t.floats = floats;
    return t;
}

OrtTensor OrtTensor::withInt64s(const QList<qint64>& shape, const QList<qint64>& int64s)
{
    OrtTensor t;
    t.shape = shape;
    t.type = OrtDataType::Int64;
    t.int64s = int64s;
    return t;
}

OrtTensor OrtTensor::withBools(const QList<qint64>& shape, const QList<bool>& bools)
{
    OrtTensor t;
    t.shape = shape;
    t.type = OrtDataType::Bool;
    t.bools = bools;
    return t;
}

qint64 OrtTensor::elementCount() const
{
    qint64 count = 1;
    for (qint64 d : shape)
        count *= d;
    return count;
}
