#!/usr/bin/env python3
"""Brings the Dutch catalogue source up to date with the program's texts.

    python3 resources/gen/dutch.py

runs lupdate over the sources into resources/translations/Orvik_language_dutch_NL.ts
(existing translations are kept), then fills every message that the table
below knows and that has no translation yet, adds the table's messages that
the sources do not hold (yet), and removes the messages that stay without a
catalogue entry. Messages it does not know stay unfinished: translate them
here or in Linguist.
"""

import os
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TS = os.path.join(ROOT, "resources", "translations", "Orvik_language_dutch_NL.ts")
SOURCES = ["forms", "widgets", "links", "controller", "firmware", "app"]

# Shown in English in Dutch too: the entry repeats the source text.
SAME = {
    "MainWindow": ["%", "+110dB", "+12dB", "+40dB", "-", "-12dB", "10%", "100%", "1min", "60min", "DHCP", "DNS",
                   "Firmware", "Flash Image", "GroupBox", "Leq1", "Leq2", "Leq3", "Microphone EQ", "Subnet",
                   "TextLabel", "VU-meter", "dB", "dddd d MMMM yyyy", "Orvik ????", "Live", "sec", "min", "s",
                   "Filter", "Bootloader", "Fax", "Website", "Winter -> Zomer", "Zomer -> Winter",
                   "TEST niet indrukken!", "USB", "TCP IP: "],
    "UIControls": ["Leq ", "sec", "min"],
    "QSoundPressureGraph": ["min", "sec", "dB(A)", "dB(C)"],
}

# No entry at all: these show as written in the form.
NONE = {
    "MainWindow": ["20", "25", "31.5", "40", "50", "63", "80", "100", "125", "160", "200", "250", "315", "400", "500",
                   "630", "800", "1k", "1k25", "1k6", "2k", "2k5", "3k15", "4k", "5k", "6k3", "8k", "10k", "12k5",
                   "16k", "20k", "0", "Remote access to", "PushButton", "Testknop om in bootloader te komen",
                   "Clear Samples SPI Flash", "Debug"],
}

SUPPORT_EN = (
    "<p><span style=\" font-weight:600;\">Velmora product support</span></p>"
    "<p>Questions about the Orvik sound-level display, its microphone or its firmware? "
    "Velmora product support helps installers and service technicians with the set-up, "
    "calibration and maintenance of every Orvik unit.</p>"
    "<p>Please have the serial numbers of the unit and of its microphone at hand, as shown on the "
    "system page, and visit the Velmora website for manuals and firmware updates.</p>")
SUPPORT_NL = (
    "<p><span style=\" font-weight:600;\">Velmora productondersteuning</span></p>"
    "<p>Vragen over het Orvik geluidsniveauscherm, de microfoon of de firmware? "
    "Velmora productondersteuning helpt installateurs en servicetechnici bij het instellen, "
    "kalibreren en onderhouden van elke Orvik.</p>"
    "<p>Houd de serienummers van het apparaat en van de microfoon bij de hand, zoals de systeempagina "
    "ze toont, en bezoek de Velmora website voor handleidingen en firmware-updates.</p>")

DUTCH = {
    "MainWindow": {
        "Configuration": "Configuratie",
        "History": "Historie",
        "Information": "Informatie",
        "Home": "Begin",
        "Displays": "Schermen",
        "TimeSlots": "Tijdsloten",
        "Circuit Breaker": "Circuit onderbreker",
        "Calibration": "Calibratie",
        "System": "Systeem",
        "User manual": "Handleiding",
        "Velmora Website": "Velmora website",
        "Print": "Afdrukken",
        "Export": "Exporteren",
        "Display 1": "Scherm 1",
        "Display 2": "Scherm 2",
        "Display 3": "Scherm 3",
        "Response": "Responsie",
        "Green/Yellow Threshold": "Groen/Oranje grenswaarde",
        "Yellow/Red Threshold": "Oranje/Rood grenswaarde",
        "Linked with Display 1": "Gekoppeld aan scherm 1",
        "Microphone": "Microfoon",
        "Correction": "Correctie",
        "Illumination": "Verlichting",
        "Brightness": "Helderheid",
        "Auto ambient light correction": "Automatische omgevingslichtcorrectie",
        "Theater mode": "Theatermodus",
        "Display1": "Scherm1",
        "Display2": "Scherm2",
        "Display3": "Scherm3",
        "Selected": "Geselecteerd",
        "Load default timeslot settings": "Standaard tijdslotinstellingen laden",
        "Default": "Standaard",
        "Monday": "Maandag",
        "Tuesday": "Dinsdag",
        "Wednesday": "Woensdag",
        "Thursday": "Donderdag",
        "Friday": "Vrijdag",
        "Saturday": "Zaterdag",
        "Sunday": "Zondag",
        "Time Adjust": "Tijd instellen",
        "Date": "Datum",
        "Time": "Tijd",
        "Summer/Winter time": "Zomer/Winter tijd",
        "Set Date/Time": "Datum/Tijd instellen",
        "Circuitbreaker": "Circuit onderbreker",
        "Select display threshold level for sanction level": "Kies de grenswaarde van het scherm voor het sanctieniveau",
        "Sanction level": "Sanctieniveau",
        "selected level": "gekozen niveau",
        "Sanction Delay": "Sanctievertraging",
        "Sanction Time": "Sanctieduur",
        "Select Date": "Kies datum",
        "Display Graph": "Grafiek tonen",
        "Sample Data": "Meetgegevens",
        "Serial Number Microphone": "Serienummer microfoon",
        "Enter serial number": "Voer serienummer in",
        "Save SerialNumber": "Serienummer opslaan",
        "Microphone sensitivity": "Microfoongevoeligheid",
        "Connect microphone to XLR input and apply 94dBSPL reference signal to the microphone":
            "Sluit de microfoon aan op de XLR-ingang en bied de microfoon een referentiesignaal van 94dBSPL aan",
        "Display LED Test": "Scherm LED-test",
        "Test leds of all three level displays, led bar and leq displays":
            "Test de leds van alle drie niveauschermen, de ledbalk en de Leq-schermen",
        "Start Test": "Start test",
        "Serial Number Orvik": "Serienummer Orvik",
        "Gain Adjust": "Versterking afregelen",
        "Remove microphone and apply -20dBV @ 1kHz reference sine on XLR input":
            "Verwijder de microfoon en bied een referentiesinus van -20dBV @ 1kHz aan op de XLR-ingang",
        "Pre Amplifier": "Voorversterker",
        "Delete Sample Data": "Meetgegevens wissen",
        "Delete sample data from SD card and internal SPI flash":
            "Wis de meetgegevens van de SD-kaart en het interne SPI-flashgeheugen",
        "Delete Samples": "Wis meetgegevens",
        "Service Password": "Servicewachtwoord",
        "Enter service password": "Voer servicewachtwoord in",
        "Unlock service mode": "Servicemodus ontgrendelen",
        "Settings": "Instellingen",
        "Save settings": "Instellingen bewaren",
        "Backup": "Bewaar",
        "Load settings": "Instellingen laden",
        "Restore": "Herstel",
        "Default settings": "Standaardinstellingen",
        "Restore factory default": "Fabrieksinstellingen herstellen",
        "Device": "Apparaat",
        "Application": "Applicatie",
        "Reboot and start application": "Herstart en start de applicatie",
        "Reboot": "Herstart",
        "Filename": "Bestandsnaam",
        "Select a firmware (hex) file": "Kies een firmwarebestand (hex)",
        "Select firmware file": "Kies firmwarebestand",
        "Start updating firmware": "Start het bijwerken van de firmware",
        "Update": "Bijwerken",
        "Network settings": "Netwerkinstellingen",
        "Name": "Naam",
        "Mac Address": "MAC-adres",
        "IP Address": "IP-adres",
        "Gateway Address": "Gateway-adres",
        "Port": "Poort",
        "Search Device(s)": "Zoek apparaat/apparaten",
        "Delete All Samples": "Wis alle meetgegevens",
        "Language": "Taal",
        "Installer": "Installateur",
        "For installation support regarding questions and/or configuration of the Orvik please contact your local "
        "installer:": "Neem voor installatieondersteuning bij vragen en/of configuratie van de Orvik contact op met "
                      "uw lokale installateur:",
        "Phone": "Telefoon",
        "Street": "Straat",
        "Zipcode": "Postcode",
        "Place": "Plaats",
        "Email": "E-mail",
        "Country": "Land",
        "Remark": "Opmerking",
        "Velmora information": "Velmora informatie",
        SUPPORT_EN: SUPPORT_NL,
        "connected": "verbonden",
        "disconnected": "niet verbonden",
        "waiting for the unit": "wacht op het apparaat",
        "updating": "bijwerken van",
        "waiting for": "wacht op",
        "configurator": "configurator",
        "@": "@",
        "Average A-weighted": "Gemiddelde A-gewogen",
        "dB(A)": "dB(A)",
        "Average C-weighted": "Gemiddelde C-gewogen",
        "dB(C)": "dB(C)",
        "preamplifier": "voorversterker",
        "microphone": "microfoon",
        "succesfull": "geslaagd",
        "failed": "mislukt",
        "Open Hex File": "Hex-bestand openen",
        "Hex file (*.hex);;All Files (*)": "Hex-bestand (*.hex);;Alle bestanden (*)",
        "Caution": "Let op",
        "WARNING": "WAARSCHUWING",
        "No firmware file loaded": "Geen firmwarebestand geladen",
        "Make sure to select a firmware file (*.hex) first": "Kies eerst een firmwarebestand (*.hex)",
        "No Orvik connected": "Geen Orvik verbonden",
        "Update is cancelled make sure to connect a Orvik display first":
            "Update is afgebroken, sluit eerst een Orvik-scherm aan",
        "Update finised": "Update voltooid",
        "Update failed": "Update mislukt",
        "Try again please": "Probeer het opnieuw",
        "Do not switch off power during update": "Schakel de voeding niet uit tijdens de update",
        "Update failed, checksum fault detected": "Update mislukt, checksumfout gedetecteerd",
        "Update succesfull, new application is started": "Update geslaagd, nieuwe applicatie is gestart",
        "Update failed, erase fault detected": "Update mislukt, wisfout gedetecteerd",
        "Update failed, programming fault detected": "Update mislukt, programmeerfout gedetecteerd",
        "Update failed, unknown fault detected": "Update mislukt, onbekende fout gedetecteerd",
        "Flash Erased": "Flashgeheugen gewist",
        "Data in spi flash is deleted": "Gegevens in het SPI-flashgeheugen zijn gewist",
        "Save file": "Bestand opslaan",
        "Comma separated values": "Kommagescheiden waarden",
        "Export failed": "Exporteren mislukt",
        "The file could not be written:": "Het bestand kon niet worden geschreven:",
        "restored": "hersteld",
        "Default network conifguration": "Standaard netwerkconfiguratie",
        "Default TimeSlot settings": "Standaard tijdslotinstellingen",
        "Do you want to load default timeslot settings": "Wilt u de standaard tijdslotinstellingen laden",
        "not applicable": "niet van toepassing",
        "Do you want to load default settings": "Wilt u de standaardinstellingen laden",
        "Settings file": "Instellingenbestand",
        "Save settings file": "Instellingenbestand opslaan",
        "Settings not saved, could not open file": "Instellingen niet opgeslagen, bestand kon niet worden geopend",
        "Settings not saved, could not write file":
            "Instellingen niet opgeslagen, bestand kon niet worden geschreven",
        "Open settings file": "Instellingenbestand openen",
        "Settings not restored, could not open file": "Instellingen niet hersteld, bestand kon niet worden geopend",
        "Settings not restored, file has invalid size": "Instellingen niet hersteld, bestand heeft een ongeldige grootte",
        "Settings not restored, no magic number detected":
            "Instellingen niet hersteld, geen magisch getal gedetecteerd",
        "Settings not restored, file has newer structure version":
            "Instellingen niet hersteld, bestand heeft een nieuwere structuurversie",
        "Settings not restored due to invalid structure version":
            "Instellingen niet hersteld vanwege ongeldige structuurversie",
        "Settings not restored due to crc fault": "Instellingen niet hersteld vanwege crc-fout",
        "Information not restored due to invalid structure version":
            "Informatie niet hersteld vanwege ongeldige structuurversie",
        "Information not restored due to crc fault": "Informatie niet hersteld vanwege crc-fout",
        "Network configuration not restored due to invalid structure version":
            "Netwerkconfiguratie niet hersteld vanwege ongeldige structuurversie",
        "Network configuration not restored due to crc fault": "Netwerkconfiguratie niet hersteld vanwege crc-fout",
        "Information succesfull restored from file": "Informatie succesvol hersteld uit bestand",
        "Network configuration succesfull restored from file": "Netwerkconfiguratie succesvol hersteld uit bestand",
        "not restored": "niet hersteld",
        "not confirmed by the unit": "niet bevestigd door het apparaat",
        "VU green/yellow threshold": "VU-drempel groen/geel",
        "VU yellow/red threshold": "VU-drempel geel/rood",
        "display %1 green/yellow threshold": "drempel groen/geel van display %1",
        "display %1 yellow/red threshold": "drempel geel/rood van display %1",
        "%1 time slot %2 start": "begin van tijdslot %2 op %1",
        "%1 %2 not taken: it would cross %3 %4. The unit keeps %5.":
            "%1 %2 niet overgenomen: dit zou %3 %4 kruisen. Het apparaat houdt %5.",
    },
    "UIControls": {
        "Enabled": "Ingeschakeld",
        "Disabled": "Uitgeschakeld",
        "A-weighted": "A-gewogen",
        "C-weighted": "C-gewogen",
        "Unweighted": "Ongewogen",
        "Slow": "Langzaam",
        "Fast": "Snel",
        "Time Slot": "Tijdslot",
        "Orange": "Oranje",
        "Display": "Scherm",
        "Red": "Rood",
    },
    "QSoundPressureGraph": {
        "Time": "Tijd",
        "SoundPressure": "Geluidsdruk",
        "No date selected": "Geen datum geselecteerd",
        "Limit": "Grens",
        "No data found": "Geen gegevens gevonden",
        "Display 1": "Scherm 1",
        "Limit display 1": "Grens scherm 1",
        "Display 2": "Scherm 2",
        "Limit display 2": "Grens scherm 2",
        "Display 3": "Scherm 3",
        "Limit display 3": "Grens scherm 3",
        "Time of day": "Tijdstip",
        "level": "niveau",
    },
    "UdpBroadcast": {
        "Dialog": "Dialoog",
        "Connect to host:": "Verbind met host:",
        "ERROR MESSAGE TCP": "FOUTMELDING TCP",
        "Connect": "Verbind",
        "Cancel": "Stop",
        "IoT devices found": "IoT-apparaten gevonden",
        "Error: ": "Fout: ",
    },
    "cBootloader": {
        "Try again please": "Probeer het opnieuw",
        "Do not switch off power during update": "Schakel de voeding niet uit tijdens de update",
        "Update finised": "Update voltooid",
        "Update failed": "Update mislukt",
        "flash erase/write error(s) detected": "fout(en) bij wissen/schrijven van het flashgeheugen gedetecteerd",
        "Update failed, checksum fault detected": "Update mislukt, checksumfout gedetecteerd",
        "no reply from the bootloader": "geen antwoord van de bootloader",
        "connection to the bootloader lost": "verbinding met de bootloader verbroken",
        "image lies outside the application area": "image ligt buiten het applicatiegebied",
        "Update succesfull, new application is started": "Update geslaagd, nieuwe applicatie is gestart",
        "An update is running": "Er loopt een update",
        "the image must be one run of %1 bytes from 0x%2":
            "het image moet één aaneengesloten blok van %1 bytes vanaf 0x%2 zijn",
        "The file holds %1 separate address ranges; %2": "Het bestand bevat %1 losse adresbereiken; %2",
        "The file holds %1 bytes from 0x%2; %3": "Het bestand bevat %1 bytes vanaf 0x%2; %3",
        "The firmware information block could not be written":
            "Het firmware-informatieblok kon niet worden geschreven",
    },
    "cIntelHex": {
        "Line %1: %2": "Regel %1: %2",
        "Invalid page size": "Ongeldige paginagrootte",
        "Can't open hex file": "Kan het hex-bestand niet openen",
        "Can't read hex file": "Kan het hex-bestand niet lezen",
        "the record does not start at the beginning of the line": "het record begint niet aan het begin van de regel",
        "the file ends without an end-of-file record": "het bestand eindigt zonder end-of-file-record",
        "The file is empty": "Het bestand is leeg",
        "The file of %1 bytes is larger than the HEX text of any image this unit can take (at most %2 bytes)":
            "Het bestand van %1 bytes is groter dan de HEX-tekst van elk image dat dit apparaat kan opnemen "
            "(hoogstens %2 bytes)",
        "a data record follows the end-of-file record": "er volgt een datarecord op het end-of-file-record",
        "character %1 is not a hexadecimal digit": "teken %1 is geen hexadecimaal cijfer",
        "the record is too short": "het record is te kort",
        "the record's length does not match its byte count":
            "de lengte van het record klopt niet met het aantal bytes",
        "checksum error": "checksumfout",
        "the address 0x%1 lies past the end of the address space": "het adres 0x%1 ligt voorbij het einde van de adresruimte",
        "the data run past the end of the address space": "de data lopen voorbij het einde van de adresruimte",
        "the data overlap earlier data with different bytes": "de data overlappen eerdere data met andere bytes",
        "the end-of-file record has a wrong byte count": "het end-of-file-record heeft een verkeerd aantal bytes",
        "the start-address record has a wrong byte count": "het startadres-record heeft een verkeerd aantal bytes",
        "the segment-address record has a wrong byte count": "het segmentadres-record heeft een verkeerd aantal bytes",
        "the linear-address record has a wrong byte count": "het lineair-adres-record heeft een verkeerd aantal bytes",
        "unknown record type %1": "onbekend recordtype %1",
        "the image would grow past %1 bytes, the most this unit can take":
            "het image zou groter worden dan %1 bytes, het maximum voor dit apparaat",
    },
    "cFwUpdater": {
        "An update is running": "Er loopt een update",
        "and %1 more": "en nog %1",
        "The file holds no data": "Het bestand bevat geen data",
        "The file holds %1 separate address ranges: %2": "Het bestand bevat %1 losse adresbereiken: %2",
        "The image starts at %1, not at the application start %2":
            "Het image begint op %1, niet op het begin van de applicatie %2",
        "ERROR!": "FOUT!",
        "The unit has not reported its bootloader address": "Het apparaat heeft zijn bootloader-adres niet gemeld",
        "The image of %1 bytes from %2 does not fit below the bootloader at %3":
            "Het image van %1 bytes vanaf %2 past niet onder de bootloader op %3",
        "The space below the bootloader at %1 is larger than an image slot of %2 bytes":
            "De ruimte onder de bootloader op %1 is groter dan een image-slot van %2 bytes",
        "The space below the bootloader is not made of whole 4 kB pages":
            "De ruimte onder de bootloader bestaat niet uit hele pagina's van 4 kB",
        "The firmware information block cannot be moved below the bootloader":
            "Het firmware-informatieblok kan niet onder de bootloader worden geplaatst",
        "The image cannot be prepared": "Het image kan niet worden voorbereid",
        "The firmware information block cannot be read": "Het firmware-informatieblok kan niet worden gelezen",
        "The prepared firmware image could not be written": "Het voorbereide firmware-image kon niet worden geschreven",
        "ERROR! - Insufficient application flash memory for loaded image":
            "FOUT! - Onvoldoende applicatie-flashgeheugen voor het geladen image",
        "ERROR! - The prepared firmware image could not be written to %1: %2":
            "FOUT! - Het voorbereide firmware-image kon niet naar %1 worden geschreven: %2",
    },
}


def table():
    t = {}
    for ctx, words in DUTCH.items():
        t.setdefault(ctx, {}).update(words)
    for ctx, words in SAME.items():
        for w in words:
            t.setdefault(ctx, {})[w] = w
    return t


def main():
    lupdate = os.environ.get("LUPDATE", "lupdate")
    subprocess.run([lupdate, "-silent", "-locations", "none", "-no-obsolete", "-I", ROOT, "-target-language",
                    "nl_NL"] + [os.path.join(ROOT, s) for s in SOURCES] + ["-ts", TS], check=True)
    words = table()
    tree = ET.parse(TS)
    root = tree.getroot()
    contexts = {c.find("name").text: c for c in root.findall("context")}
    for ctx, entries in words.items():
        c = contexts.get(ctx)
        if c is None:
            c = ET.SubElement(root, "context")
            ET.SubElement(c, "name").text = ctx
            contexts[ctx] = c
        present = set()
        for m in list(c.findall("message")):
            src = m.find("source").text or ""
            present.add(src)
            if src in NONE.get(ctx, []):
                c.remove(m)
                continue
            tr = m.find("translation")
            if src in entries and (tr.get("type") == "unfinished" or not tr.text):
                tr.text = entries[src]
                tr.attrib.pop("type", None)
        for src, dst in entries.items():
            if src not in present:
                m = ET.SubElement(c, "message")
                ET.SubElement(m, "source").text = src
                ET.SubElement(m, "translation").text = dst
    missing = [(c.find("name").text, m.find("source").text) for c in root.findall("context")
               for m in c.findall("message") if m.find("translation").get("type") == "unfinished"]
    ET.indent(tree, space="    ")
    with open(TS, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(f, encoding="utf-8", xml_declaration=False)
        f.write(b"\n")
    for ctx, src in missing:
        print("untranslated: %s: %r" % (ctx, src), file=sys.stderr)


if __name__ == "__main__":
    main()
