#pragma once

// Control side of the hidapi stand-in. The stand-in implements hid_init,
// hid_exit, hid_enumerate, hid_free_enumeration, hid_open,
// hid_set_nonblocking, hid_read, hid_write and hid_close as plain C symbols
// of <hidapi.h>; each listed device is served by a unit emulator. The unit
// side joins the 65-byte reports the program writes into messages, hands
// them to the emulator, acknowledges every report it takes (02 cmd 00 00)
// and frames the emulator's replies into 64-byte input reports.
//
// Everything runs on the thread that calls it (the GUI thread in tests).

#include "tools/emulator/unitemulator.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

namespace hidstub {

struct DeviceInfo
{
    unsigned short vendorId = 0x0483;
    unsigned short productId = 0x0003;
    QByteArray path;
    QString serial;
    QString manufacturer;
    QString product;
    bool hasSerial = true;  // false: the entry's serial_number is null
    bool hasStrings = true; // false: manufacturer and product strings are null
};

// How acknowledgements or replies reach the input queue.
enum class Delivery {
    Immediate, // queued at once (after the configured delay)
    Held,      // kept back until releaseHeld()
    Dropped,   // never sent
};

// The three units the stand-in serves: 0483:0002, 0483:0003, 16D0:0E9B.
DeviceInfo standardDevice(emu::UnitKind kind, const QString &serial = QStringLiteral("ORV10001"));

// Adds a plugged-in device served by a new emulator of the given kind;
// returns its id. Devices are listed in the order they were added.
int addDevice(const DeviceInfo &info, emu::UnitKind kind);
int addDevice(emu::UnitKind kind);

// Removes every device and clears all counters but the init/exit counts.
void reset();

emu::UnitEmulator *emulator(int id);

// Unplug: the device leaves the list and its open handles fail every read
// and write. Replug: listed again; a new open works.
void unplug(int id);
void replug(int id);
bool isOpen(int id);

void setOpenFails(int id, bool fails);
void failNextRead(int id);  // the open handle's next read returns -1
void failNextWrite(int id); // the open handle's next write returns -1

void setAckDelivery(int id, Delivery delivery);
void setReplyDelivery(int id, Delivery delivery);
void setAckDelay(int id, int ms);
void setReplyDelay(int id, int ms);
void releaseHeld(int id); // queues everything held back, in order
int heldCount(int id);

// Replaces the emulator's answers for this device (nullptr restores them).
using Responder = std::function<QVector<emu::Message>(uint8_t cmd, const QByteArray &payload)>;
void setResponder(int id, Responder responder);

// A device that speaks a report protocol of its own (the first-generation
// bootloader, 16D0:0E9A): every write goes to the handler as written, without
// the message framing or the 65-byte/00 02 check, and the reports it returns
// are queued for reading. nullptr restores the message framing.
using RawHandler = std::function<QVector<QByteArray>(const QByteArray &written)>;
void setRawHandler(int id, RawHandler handler);

// Input reports as the HID read delivers them (report ID removed; any length,
// so short or malformed reports can be pushed).
void pushReport(int id, const QByteArray &report);
// A message framed like the unit frames it (at most 900 bytes).
void pushMessage(int id, uint8_t cmd, const QByteArray &payload);
// One 64-byte input report: 02 cmd numbering chunkLength chunk, zero-filled.
QByteArray inputReport(uint8_t cmd, uint8_t numbering, uint8_t chunkLength, const QByteArray &chunk = {});
int pendingInput(int id); // reports queued for reading (ready or delayed)
// Called with each message whose last report the program has just read
// (acknowledgements are no message); nullptr stops it.
using ReadObserver = std::function<void(const emu::Message &message)>;
void setReadObserver(int id, ReadObserver observer);

// Every write the program made to this device (65 bytes each when well formed).
QVector<QByteArray> writtenReports(int id);
// Messages the unit side joined from those writes, in order.
QVector<emu::Message> deliveredMessages(int id);
void clearWritten(int id);

int readCalls(int id);
int openCount(int id);    // successful opens
int enumerateCalls();
int liveEnumerations();   // enumerations not yet released
int badWrites();          // writes not 65 bytes long or not starting 00 02
int initCalls();
int exitCalls();

} // namespace hidstub
