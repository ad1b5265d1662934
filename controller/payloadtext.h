#pragma once

#include <QString>

#include <cstdint>

// Texts built from a received payload. Both take the payload's size: a
// payload is not NUL-terminated (over TCP the next frame's bytes follow it).

// The whole payload, decoded as UTF-8 (a NUL inside is kept).
QString payloadText(const uint8_t *data, unsigned size);

// The payload up to, not including, its first NUL byte or its end.
QString payloadTextToNul(const uint8_t *data, unsigned size);
