// USB link throughput against the hidapi stand-in: reports per second with
// immediate acknowledgements (bounded by the 1 ms service tick at 1000/s), and
// the time for one 4 KiB firmware page (nine packets, 73 reports, so 73 ms at
// the tick bound) to an emulated mkII bootloader.

#include "bench/benchsupport.h"
#include "links/capplication.h"
#include "links/cbootloadermkii.h"

#include <benchmark/benchmark.h>

namespace {

using bench::spinUntil;

// Writes v into the four bytes starting at at, least significant byte first; b must already hold
// at + 4 bytes. For example, 0x120000 becomes 00 00 12 00.
void putU32(QByteArray &b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void BM_UsbReportsPerSecond(benchmark::State &state)
{
    bench::StandInUsbLink<cApplication> usb(emu::UnitKind::MkIIApplication, 3);
    if (!usb.opened) {
        state.SkipWithError("no connection");
        return;
    }
    const int id = usb.id;
    cApplication &link = usb.link;
    // Every report is answered with no messages, so only the link's writing is measured, with no
    // reply handling.
    hidstub::setResponder(id, [](uint8_t, const QByteArray &) { return QVector<emu::Message>{}; });

    // At the 1 ms tick bound, 90 reports take at least 90 ms per iteration.
    const int batch = 90;
    const QByteArray payload(60, '\x5A');
    for (auto _ : state) {
        // The written-report list is cleared for each iteration, so the count compared with batch
        // covers only this batch.
        hidstub::clearWritten(id);
        for (int i = 0; i < batch; ++i)
            link.UsbStoreMsgInTxBuff(0x15, reinterpret_cast<const uint8_t *>(payload.constData()), payload.size(),
                                     false);
        if (!spinUntil([&] { return hidstub::writtenReports(id).size() >= batch; }, 30000)) {
            state.SkipWithError("reports stalled");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["reports/s"] = benchmark::Counter(double(state.iterations() * batch), benchmark::Counter::kIsRate);
    state.counters["tick_bound/s"] = 1000.0 / UsbTransport::ConnectedInterval;
}
BENCHMARK(BM_UsbReportsPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UsbFirmwarePage(benchmark::State &state)
{
    bench::StandInUsbLink<cBootloaderMKII> usb(emu::UnitKind::MkIIBootloader, 0x0E9B);
    if (!usb.opened) {
        state.SkipWithError("no connection");
        return;
    }
    const int id = usb.id;
    cBootloaderMKII &link = usb.link;

    // Page numbers cycle through 16, the total announced in every first packet.
    const uint32_t totalPages = 16;
    QByteArray page(4096, '\0');
    for (int i = 0; i < page.size(); ++i)
        page[i] = static_cast<char>(i * 13);
    uint32_t pageIndex = 0;
    QByteArray packet;
    int nextPart = 0;
    int faults = 0;
    bool pageDone = false;

    // Builds packet number part and queues it with wait set. Part 0 is a 16-byte header (a base
    // plus pageIndex × 4096, the total, the page index and a zero word) followed by the first 496
    // page bytes. Parts 1 to 8 take 450 bytes each from 496 + (part − 1) × 450, so part 8 ends at
    // 4096.
    auto sendPart = [&](int part) {
        if (part == 0) {
            packet = QByteArray(16, '\0');
            putU32(packet, 0, 0x120000 + pageIndex * 4096);
            putU32(packet, 4, totalPages);
            putU32(packet, 8, pageIndex);
            putU32(packet, 12, 0);
            packet += page.left(496);
        } else {
            packet = page.mid(496 + (part - 1) * 450, 450);
        }
        link.UsbStoreMsgInTxBuff(static_cast<uint8_t>(0xBE + part),
                                 reinterpret_cast<const uint8_t *>(packet.constData()), packet.size(), true);
        nextPart = part + 1;
    };
    // Replies drive the page, and commands outside 0xBE to 0xC6 are ignored. Any reply that is not
    // a single zero byte counts as a fault, the reply to 0xC6 ends the page, and every other reply
    // sends the next part, so only one packet is ever outstanding.
    QObject::connect(&link, &cBootloaderMKII::MsgReceived, &link, [&](uint cmd, uint8_t *data, uint size) {
        if (cmd < 0xBE || cmd > 0xC6)
            return;
        if (size != 1 || data[0] != 0)
            ++faults;
        if (cmd == 0xC6)
            pageDone = true;
        else
            sendPart(nextPart);
    });

    for (auto _ : state) {
        pageDone = false;
        hidstub::clearWritten(id);
        sendPart(0);
        if (!spinUntil([&] { return pageDone; }, 30000)) {
            state.SkipWithError("page stalled");
            break;
        }
        // Advancing with wraparound keeps the page index below the total announced in the header.
        pageIndex = (pageIndex + 1) % totalPages;
    }
    // A refused packet does not stop the loop; it is reported once, at the end.
    if (faults)
        state.SkipWithError("the unit refused a packet");
    // The list was last cleared at the start of the final iteration, so this counts one page's
    // reports, and the tick bound is that count times the service interval.
    const double reports = double(hidstub::writtenReports(id).size());
    state.counters["reports/page"] = reports;
    state.counters["tick_bound_ms/page"] = reports * UsbTransport::ConnectedInterval;
}
BENCHMARK(BM_UsbFirmwarePage)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
