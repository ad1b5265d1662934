/*
 * Computes the CRC-8 declared in the header by table lookup. The 256-entry table is built at
 * compile time by running the bitwise MSB-first division over each byte value, so each input byte
 * then costs a single lookup.
 */
#include "controller/crc8.h"

namespace {

struct Crc8Table {
    uint8_t entry[256];

    constexpr Crc8Table() : entry()
    {
        for (int i = 0; i < 256; ++i) {
            uint8_t crc = static_cast<uint8_t>(i);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x31 : crc << 1);
            entry[i] = crc;
        }
    }
};

constexpr Crc8Table table;

} // namespace

uint8_t Crc8(const void *data, std::size_t size)
{
    const auto *p = static_cast<const uint8_t *>(data);
    uint8_t crc = 0xFF;
    for (std::size_t i = 0; i < size; ++i)
        crc = table.entry[crc ^ p[i]];
    return crc;
}

uint8_t Crc8(const QByteArray &data)
{
    return Crc8(data.constData(), static_cast<std::size_t>(data.size()));
}
