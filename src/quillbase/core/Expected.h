#pragma once

#include <utility>
#include <variant>

// A value or an error, never both: how fallible operations report failure
// (no exceptions cross threads or the C shim).
template <typename T, typename E>
class Expected
{
public:
    Expected(const T& value) : m_v(std::in_place_index<0>, value) {}
    Expected(T&& value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Expected(const E& error) : m_v(std::in_place_index<1>, error) {}
    Expected(E&& error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return m_v.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    const E& error() const { return std::get<1>(m_v); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, E> m_v;
};

// For operations that return nothing but may fail.
struct Done
{
    bool operator==(const Done&) const = default;
};
