/*
 * Decodes received payload bytes as UTF-8, whole or cut at the first NUL; null data or zero size
 * gives an empty string.
 */
#include "controller/payloadtext.h"

#include <cstring>

QString payloadText(const uint8_t *data, unsigned size)
{
    if (!data || size == 0)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
}

QString payloadTextToNul(const uint8_t *data, unsigned size)
{
    if (!data || size == 0)
        return QString();
    const void *nul = std::memchr(data, 0, size);
    // E.g. 'A','B',0 with size 3 gives n = 2.
    const unsigned n = nul ? unsigned(static_cast<const uint8_t *>(nul) - data) : size;
    return QString::fromUtf8(reinterpret_cast<const char *>(data), int(n));
}
