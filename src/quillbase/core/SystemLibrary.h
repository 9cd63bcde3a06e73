#pragma once

// A system library opened on first use instead of linked: one that only a rarely taken
// road needs would otherwise be mapped and bound at every start of the program. Found as
// any linked library is; kept open for the life of the process, as a linked one would be.
class SystemLibrary
{
public:
    // `soname`, with its symbols kept to this handle (a library's dependencies resolve
    // through it).
    explicit SystemLibrary(const char* soname);

    bool isLoaded() const { return m_handle != nullptr; }

    // Sets `function` to the symbol `name`; false when the library or the symbol is missing.
    template <typename Function>
    bool resolve(const char* name, Function& function) const
    {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }

private:
    void* symbol(const char* name) const;

    void* m_handle = nullptr;
};
