#pragma once

#include <utility>

// The setter of an observable property: assigns the value and emits `changed` only when it
// differs from the one held, so that a view bound both ways does not loop. Returns whether
// it changed.
template <typename Owner, typename T, typename U>
bool updateProperty(Owner& owner, T& field, U&& value, void (Owner::*changed)())
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    emit(owner.*changed)();
    return true;
}
