/*
 * Builds tensors whose declared type matches the array that is filled, and computes element counts
 * from shapes. The factories share one helper.
 */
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

namespace {

// The member pointer picks the array to fill, so a new factory must pass the type and the array
// that belong together.
template <typename T>
OrtTensor make(const QList<qint64>& shape, OrtDataType type, QList<T> OrtTensor::*elements, const QList<T>& values)
{
    OrtTensor t;
    t.shape = shape;
    t.type = type;
    t.*elements = values;
    return t;
}

} // namespace

OrtTensor OrtTensor::withFloats(const QList<qint64>& shape, const QList<float>& floats)
{
    return make(shape, OrtDataType::Float, &OrtTensor::floats, floats);
}

OrtTensor OrtTensor::withInt64s(const QList<qint64>& shape, const QList<qint64>& int64s)
{
    return make(shape, OrtDataType::Int64, &OrtTensor::int64s, int64s);
}

OrtTensor OrtTensor::withBools(const QList<qint64>& shape, const QList<bool>& bools)
{
    return make(shape, OrtDataType::Bool, &OrtTensor::bools, bools);
}

qint64 OrtTensor::elementCount() const
{
    // Starting from 1 makes {1, 1, 384, 384} give 147456, while a zero dimension makes the count
    // 0.
    qint64 count = 1;
    for (qint64 d : shape)
        count *= d;
    return count;
}
