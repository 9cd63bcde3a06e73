#pragma once

#include <QStringView>

#include <string>
#include <string_view>
#include <unordered_map>

// Values by command name for the parser's lookups, one per token. QHash hashes strings with
// SipHash here, which costs more than the rest of reading a token; names are short and
// come from our own tables, so FNV-1a does.
template <typename T>
class NameTable
{
public:
    void insert(QStringView name, T value)
    {
        m_values.insert_or_assign(std::u16string(name.utf16(), size_t(name.size())), std::move(value));
    }

    // Nothing when the name is not in the table.
    const T* find(QStringView name) const
    {
        const auto it = m_values.find(std::u16string_view(name.utf16(), size_t(name.size())));
        return it == m_values.end() ? nullptr : &it->second;
    }

    size_t size() const { return m_values.size(); }

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const noexcept
        {
            size_t h = 14695981039346656037ull;
            for (const char16_t c : s)
                h = (h ^ size_t(c)) * 1099511628211ull;
            return h;
        }
    };

    std::unordered_map<std::u16string, T, Hash, std::equal_to<>> m_values;
};
