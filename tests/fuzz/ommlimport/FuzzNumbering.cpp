// Arbitrary templates through the equation-number parser and renderer; a parsed template
// must render and parse back to the same template.
#include "formats/NumberingFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int chapter = int(int8_t(data[0])) * 37;
    const int equation = int(int8_t(data[1])) * 131;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    NumberingFormat advanced;
    advanced.simple = false;
    advanced.advanced = text;
    (void)advanced.render(chapter, 3, equation);

    if (const auto parsed = NumberingFormat::parse(text)) {
        const QString t = parsed->templateText();
        (void)parsed->render(chapter, 3, equation);
        const auto again = NumberingFormat::parse(t);
        if (!parsed->separator.contains(QLatin1Char('{')) && (!again || again->templateText() != t))
            __builtin_trap();
    }
    return 0;
}
