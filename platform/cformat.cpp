#include "platform/cformat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>

#include <locale.h>

namespace {

locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

std::string FormatC(const char *format, ...)
{
    // uselocale changes this thread only, and only until it is given the old one back.
    const locale_t previous = uselocale(cLocale());
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(size_t(length));
        std::vsnprintf(text.data(), size_t(length) + 1, format, again);
    }
    va_end(again);
    uselocale(previous);
    return text;
}
