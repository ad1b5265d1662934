#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// CRC-8 with polynomial 0x31 and initial value 0xFF, most significant bit
// first, no reflection and no final XOR ("123456789" gives 0xF7).
uint8_t Crc8(const void *data, std::size_t size);
uint8_t Crc8(const QByteArray &data);
