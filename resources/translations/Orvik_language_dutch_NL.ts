<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Live</source>
            <translation>Live</translation>
        </message>
        <message>
            <source>Configuration</source>
            <translation>Configuratie</translation>
        </message>
        <message>
            <source>History</source>
            <translation>Historie</translation>
        </message>
        <message>
            <source>Information</source>
            <translation>Informatie</translation>
        </message>
        <message>
            <source>Displays</source>
            <translation>Schermen</translation>
        </message>
        <message>
            <source>TimeSlots</source>
            <translation>Tijdsloten</translation>
        </message>
        <message>
            <source>Circuit Breaker</source>
            <translation>Circuit onderbreker</translation>
        </message>
        <message>
            <source>Calibration</source>
            <translation>Calibratie</translation>
        </message>
        <message>
            <source>System</source>
            <translation>Systeem</translation>
        </message>
        <message>
            <source>GroupBox</source>
            <translation>GroupBox</translation>
        </message>
        <message>
            <source>User manual</source>
            <translation>Handleiding</translation>
        </message>
        <message>
            <source>Velmora Website</source>
            <translation>Velmora website</translation>
        </message>
        <message>
            <source>Home</source>
            <translation>Begin</translation>
        </message>
        <message>
            <source>Print</source>
            <translation>Afdrukken</translation>
        </message>
        <message>
            <source>Export</source>
            <translation>Exporteren</translation>
        </message>
        <message>
            <source>Leq1</source>
            <translation>Leq1</translation>
        </message>
        <message>
            <source>sec</source>
            <translation>sec</translation>
        </message>
        <message>
            <source>min</source>
            <translation>min</translation>
        </message>
        <message>
            <source>Leq2</source>
            <translation>Leq2</translation>
        </message>
        <message>
            <source>dB</source>
            <translation>dB</translation>
        </message>
        <message>
            <source>Leq3</source>
            <translation>Leq3</translation>
        </message>
        <message>
            <source>Display 1</source>
            <translation>Scherm 1</translation>
        </message>
        <message>
            <source>Filter</source>
            <translation>Filter</translation>
        </message>
        <message>
            <source>Response</source>
            <translation>Responsie</translation>
        </message>
        <message>
            <source>1min</source>
            <translation>1min</translation>
        </message>
        <message>
            <source>60min</source>
            <translation>60min</translation>
        </message>
        <message>
            <source>Green/Yellow Threshold</source>
            <translation>Groen/Oranje grenswaarde</translation>
        </message>
        <message>
            <source>+40dB</source>
            <translation>+40dB</translation>
        </message>
        <message>
            <source>+110dB</source>
            <translation>+110dB</translation>
        </message>
        <message>
            <source>Yellow/Red Threshold</source>
            <translation>Oranje/Rood grenswaarde</translation>
        </message>
        <message>
            <source>Display 2</source>
            <translation>Scherm 2</translation>
        </message>
        <message>
            <source>Display 3</source>
            <translation>Scherm 3</translation>
        </message>
        <message>
            <source>VU-meter</source>
            <translation>VU-meter</translation>
        </message>
        <message>
            <source>Linked with Display 1</source>
            <translation>Gekoppeld aan scherm 1</translation>
        </message>
        <message>
            <source>Microphone</source>
            <translation>Microfoon</translation>
        </message>
        <message>
            <source>Correction</source>
            <translation>Correctie</translation>
        </message>
        <message>
            <source>-12dB</source>
            <translation>-12dB</translation>
        </message>
        <message>
            <source>+12dB</source>
            <translation>+12dB</translation>
        </message>
        <message>
            <source>Illumination</source>
            <translation>Verlichting</translation>
        </message>
        <message>
            <source>Brightness</source>
            <translation>Helderheid</translation>
        </message>
        <message>
            <source>10%</source>
            <translation>10%</translation>
        </message>
        <message>
            <source>100%</source>
            <translation>100%</translation>
        </message>
        <message>
            <source>%</source>
            <translation>%</translation>
        </message>
        <message>
            <source>Auto ambient light correction</source>
            <translation>Automatische omgevingslichtcorrectie</translation>
        </message>
        <message>
            <source>Theater mode</source>
            <translation>Theatermodus</translation>
        </message>
        <message>
            <source>Display1</source>
            <translation>Scherm1</translation>
        </message>
        <message>
            <source>Display2</source>
            <translation>Scherm2</translation>
        </message>
        <message>
            <source>Display3</source>
            <translation>Scherm3</translation>
        </message>
        <message>
            <source>Selected</source>
            <translation>Geselecteerd</translation>
        </message>
        <message>
            <source>Load default timeslot settings</source>
            <translation>Standaard tijdslotinstellingen laden</translation>
        </message>
        <message>
            <source>Default</source>
            <translation>Standaard</translation>
        </message>
        <message>
            <source>Monday</source>
            <translation>Maandag</translation>
        </message>
        <message>
            <source>Tuesday</source>
            <translation>Dinsdag</translation>
        </message>
        <message>
            <source>Wednesday</source>
            <translation>Woensdag</translation>
        </message>
        <message>
            <source>Thursday</source>
            <translation>Donderdag</translation>
        </message>
        <message>
            <source>Friday</source>
            <translation>Vrijdag</translation>
        </message>
        <message>
            <source>Saturday</source>
            <translation>Zaterdag</translation>
        </message>
        <message>
            <source>Sunday</source>
            <translation>Zondag</translation>
        </message>
        <message>
            <source>Time Adjust</source>
            <translation>Tijd instellen</translation>
        </message>
        <message>
            <source>Date</source>
            <translation>Datum</translation>
        </message>
        <message>
            <source>Time</source>
            <translation>Tijd</translation>
        </message>
        <message>
            <source>Summer/Winter time</source>
            <translation>Zomer/Winter tijd</translation>
        </message>
        <message>
            <source>Set Date/Time</source>
            <translation>Datum/Tijd instellen</translation>
        </message>
        <message>
            <source>Winter -&gt; Zomer</source>
            <translation>Winter -&gt; Zomer</translation>
        </message>
        <message>
            <source>Zomer -&gt; Winter</source>
            <translation>Zomer -&gt; Winter</translation>
        </message>
        <message>
            <source>Circuitbreaker</source>
            <translation>Circuit onderbreker</translation>
        </message>
        <message>
            <source>Select display threshold level for sanction level</source>
            <translation>Kies de grenswaarde van het scherm voor het sanctieniveau</translation>
        </message>
        <message>
            <source>Sanction level</source>
            <translation>Sanctieniveau</translation>
        </message>
        <message>
            <source>selected level</source>
            <translation>gekozen niveau</translation>
        </message>
        <message>
            <source>Sanction Delay</source>
            <translation>Sanctievertraging</translation>
        </message>
        <message>
            <source>s</source>
            <translation>s</translation>
        </message>
        <message>
            <source>Sanction Time</source>
            <translation>Sanctieduur</translation>
        </message>
        <message>
            <source>Select Date</source>
            <translation>Kies datum</translation>
        </message>
        <message>
            <source>dddd d MMMM yyyy</source>
            <translation>dddd d MMMM yyyy</translation>
        </message>
        <message>
            <source>Display Graph</source>
            <translation>Grafiek tonen</translation>
        </message>
        <message>
            <source>Sample Data</source>
            <translation>Meetgegevens</translation>
        </message>
        <message>
            <source>Serial Number Microphone</source>
            <translation>Serienummer microfoon</translation>
        </message>
        <message>
            <source>Enter serial number</source>
            <translation>Voer serienummer in</translation>
        </message>
        <message>
            <source>Save SerialNumber</source>
            <translation>Serienummer opslaan</translation>
        </message>
        <message>
            <source>Microphone sensitivity</source>
            <translation>Microfoongevoeligheid</translation>
        </message>
        <message>
            <source>Connect microphone to XLR input and apply 94dBSPL reference signal to the microphone</source>
            <translation>Sluit de microfoon aan op de XLR-ingang en bied de microfoon een referentiesignaal van 94dBSPL aan</translation>
        </message>
        <message>
            <source>Display LED Test</source>
            <translation>Scherm LED-test</translation>
        </message>
        <message>
            <source>Test leds of all three level displays, led bar and leq displays</source>
            <translation>Test de leds van alle drie niveauschermen, de ledbalk en de Leq-schermen</translation>
        </message>
        <message>
            <source>Start Test</source>
            <translation>Start test</translation>
        </message>
        <message>
            <source>Serial Number Orvik</source>
            <translation>Serienummer Orvik</translation>
        </message>
        <message>
            <source>Gain Adjust</source>
            <translation>Versterking afregelen</translation>
        </message>
        <message>
            <source>Remove microphone and apply -20dBV @ 1kHz reference sine on XLR input</source>
            <translation>Verwijder de microfoon en bied een referentiesinus van -20dBV @ 1kHz aan op de XLR-ingang</translation>
        </message>
        <message>
            <source>Pre Amplifier</source>
            <translation>Voorversterker</translation>
        </message>
        <message>
            <source>Delete Sample Data</source>
            <translation>Meetgegevens wissen</translation>
        </message>
        <message>
            <source>Delete sample data from SD card and internal SPI flash</source>
            <translation>Wis de meetgegevens van de SD-kaart en het interne SPI-flashgeheugen</translation>
        </message>
        <message>
            <source>Delete Samples</source>
            <translation>Wis meetgegevens</translation>
        </message>
        <message>
            <source>Microphone EQ</source>
            <translation>Microphone EQ</translation>
        </message>
        <message>
            <source>Service Password</source>
            <translation>Servicewachtwoord</translation>
        </message>
        <message>
            <source>Enter service password</source>
            <translation>Voer servicewachtwoord in</translation>
        </message>
        <message>
            <source>Unlock service mode</source>
            <translation>Servicemodus ontgrendelen</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>Instellingen</translation>
        </message>
        <message>
            <source>Save settings</source>
            <translation>Instellingen bewaren</translation>
        </message>
        <message>
            <source>Backup</source>
            <translation>Bewaar</translation>
        </message>
        <message>
            <source>Load settings</source>
            <translation>Instellingen laden</translation>
        </message>
        <message>
            <source>Restore</source>
            <translation>Herstel</translation>
        </message>
        <message>
            <source>Default settings</source>
            <translation>Standaardinstellingen</translation>
        </message>
        <message>
            <source>Restore factory default</source>
            <translation>Fabrieksinstellingen herstellen</translation>
        </message>
        <message>
            <source>Device</source>
            <translation>Apparaat</translation>
        </message>
        <message>
            <source>Firmware</source>
            <translation>Firmware</translation>
        </message>
        <message>
            <source>Application</source>
            <translation>Applicatie</translation>
        </message>
        <message>
            <source>Flash Image</source>
            <translation>Flash Image</translation>
        </message>
        <message>
            <source>Bootloader</source>
            <translation>Bootloader</translation>
        </message>
        <message>
            <source>Reboot and start application</source>
            <translation>Herstart en start de applicatie</translation>
        </message>
        <message>
            <source>Reboot</source>
            <translation>Herstart</translation>
        </message>
        <message>
            <source>Filename</source>
            <translation>Bestandsnaam</translation>
        </message>
        <message>
            <source>Select a firmware (hex) file</source>
            <translation>Kies een firmwarebestand (hex)</translation>
        </message>
        <message>
            <source>Select firmware file</source>
            <translation>Kies firmwarebestand</translation>
        </message>
        <message>
            <source>Start updating firmware</source>
            <translation>Start het bijwerken van de firmware</translation>
        </message>
        <message>
            <source>Update</source>
            <translation>Bijwerken</translation>
        </message>
        <message>
            <source>Network settings</source>
            <translation>Netwerkinstellingen</translation>
        </message>
        <message>
            <source>DHCP</source>
            <translation>DHCP</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Naam</translation>
        </message>
        <message>
            <source>Mac Address</source>
            <translation>MAC-adres</translation>
        </message>
        <message>
            <source>IP Address</source>
            <translation>IP-adres</translation>
        </message>
        <message>
            <source>Gateway Address</source>
            <translation>Gateway-adres</translation>
        </message>
        <message>
            <source>Subnet</source>
            <translation>Subnet</translation>
        </message>
        <message>
            <source>DNS</source>
            <translation>DNS</translation>
        </message>
        <message>
            <source>Port</source>
            <translation>Poort</translation>
        </message>
        <message>
            <source>Search Device(s)</source>
            <translation>Zoek apparaat/apparaten</translation>
        </message>
        <message>
            <source>Delete All Samples</source>
            <translation>Wis alle meetgegevens</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Taal</translation>
        </message>
        <message>
            <source>Installer</source>
            <translation>Installateur</translation>
        </message>
        <message>
            <source>For installation support regarding questions and/or configuration of the Orvik please contact your local installer:</source>
            <translation>Neem voor installatieondersteuning bij vragen en/of configuratie van de Orvik contact op met uw lokale installateur:</translation>
        </message>
        <message>
            <source>-</source>
            <translation>-</translation>
        </message>
        <message>
            <source>Phone</source>
            <translation>Telefoon</translation>
        </message>
        <message>
            <source>Street</source>
            <translation>Straat</translation>
        </message>
        <message>
            <source>Fax</source>
            <translation>Fax</translation>
        </message>
        <message>
            <source>Zipcode</source>
            <translation>Postcode</translation>
        </message>
        <message>
            <source>Website</source>
            <translation>Website</translation>
        </message>
        <message>
            <source>Place</source>
            <translation>Plaats</translation>
        </message>
        <message>
            <source>Email</source>
            <translation>E-mail</translation>
        </message>
        <message>
            <source>Country</source>
            <translation>Land</translation>
        </message>
        <message>
            <source>Remark</source>
            <translation>Opmerking</translation>
        </message>
        <message>
            <source>Velmora information</source>
            <translation>Velmora informatie</translation>
        </message>
        <message>
            <source>&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Velmora product support&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Questions about the Orvik sound-level display, its microphone or its firmware? Velmora product support helps installers and service technicians with the set-up, calibration and maintenance of every Orvik unit.&lt;/p&gt;&lt;p&gt;Please have the serial numbers of the unit and of its microphone at hand, as shown on the system page, and visit the Velmora website for manuals and firmware updates.&lt;/p&gt;</source>
            <translation>&lt;p&gt;&lt;span style=" font-weight:600;"&gt;Velmora productondersteuning&lt;/span&gt;&lt;/p&gt;&lt;p&gt;Vragen over het Orvik geluidsniveauscherm, de microfoon of de firmware? Velmora productondersteuning helpt installateurs en servicetechnici bij het instellen, kalibreren en onderhouden van elke Orvik.&lt;/p&gt;&lt;p&gt;Houd de serienummers van het apparaat en van de microfoon bij de hand, zoals de systeempagina ze toont, en bezoek de Velmora website voor handleidingen en firmware-updates.&lt;/p&gt;</translation>
        </message>
        <message>
            <source>TextLabel</source>
            <translation>TextLabel</translation>
        </message>
        <message>
            <source>TEST niet indrukken!</source>
            <translation>TEST niet indrukken!</translation>
        </message>
        <message>
            <source>Orvik ????</source>
            <translation>Orvik ????</translation>
        </message>
        <message>
            <source>configurator</source>
            <translation>configurator</translation>
        </message>
        <message>
            <source>@</source>
            <translation>@</translation>
        </message>
        <message>
            <source>Average A-weighted</source>
            <translation>Gemiddelde A-gewogen</translation>
        </message>
        <message>
            <source>dB(A)</source>
            <translation>dB(A)</translation>
        </message>
        <message>
            <source>Average C-weighted</source>
            <translation>Gemiddelde C-gewogen</translation>
        </message>
        <message>
            <source>dB(C)</source>
            <translation>dB(C)</translation>
        </message>
        <message>
            <source>preamplifier</source>
            <translation>voorversterker</translation>
        </message>
        <message>
            <source>microphone</source>
            <translation>microfoon</translation>
        </message>
        <message>
            <source>succesfull</source>
            <translation>geslaagd</translation>
        </message>
        <message>
            <source>failed</source>
            <translation>mislukt</translation>
        </message>
        <message>
            <source>Open Hex File</source>
            <translation>Hex-bestand openen</translation>
        </message>
        <message>
            <source>Hex file (*.hex);;All Files (*)</source>
            <translation>Hex-bestand (*.hex);;Alle bestanden (*)</translation>
        </message>
        <message>
            <source>Caution</source>
            <translation>Let op</translation>
        </message>
        <message>
            <source>WARNING</source>
            <translation>WAARSCHUWING</translation>
        </message>
        <message>
            <source>No firmware file loaded</source>
            <translation>Geen firmwarebestand geladen</translation>
        </message>
        <message>
            <source>Make sure to select a firmware file (*.hex) first</source>
            <translation>Kies eerst een firmwarebestand (*.hex)</translation>
        </message>
        <message>
            <source>No Orvik connected</source>
            <translation>Geen Orvik verbonden</translation>
        </message>
        <message>
            <source>Update is cancelled make sure to connect a Orvik display first</source>
            <translation>Update is afgebroken, sluit eerst een Orvik-scherm aan</translation>
        </message>
        <message>
            <source>Update finised</source>
            <translation>Update voltooid</translation>
        </message>
        <message>
            <source>Update failed</source>
            <translation>Update mislukt</translation>
        </message>
        <message>
            <source>Try again please</source>
            <translation>Probeer het opnieuw</translation>
        </message>
        <message>
            <source>Do not switch off power during update</source>
            <translation>Schakel de voeding niet uit tijdens de update</translation>
        </message>
        <message>
            <source>Update failed, checksum fault detected</source>
            <translation>Update mislukt, checksumfout gedetecteerd</translation>
        </message>
        <message>
            <source>Update succesfull, new application is started</source>
            <translation>Update geslaagd, nieuwe applicatie is gestart</translation>
        </message>
        <message>
            <source>Update failed, erase fault detected</source>
            <translation>Update mislukt, wisfout gedetecteerd</translation>
        </message>
        <message>
            <source>Update failed, programming fault detected</source>
            <translation>Update mislukt, programmeerfout gedetecteerd</translation>
        </message>
        <message>
            <source>Update failed, unknown fault detected</source>
            <translation>Update mislukt, onbekende fout gedetecteerd</translation>
        </message>
        <message>
            <source>Flash Erased</source>
            <translation>Flashgeheugen gewist</translation>
        </message>
        <message>
            <source>Data in spi flash is deleted</source>
            <translation>Gegevens in het SPI-flashgeheugen zijn gewist</translation>
        </message>
        <message>
            <source>Save file</source>
            <translation>Bestand opslaan</translation>
        </message>
        <message>
            <source>Comma separated values</source>
            <translation>Kommagescheiden waarden</translation>
        </message>
        <message>
            <source>Export failed</source>
            <translation>Exporteren mislukt</translation>
        </message>
        <message>
            <source>The file could not be written:</source>
            <translation>Het bestand kon niet worden geschreven:</translation>
        </message>
        <message>
            <source>restored</source>
            <translation>hersteld</translation>
        </message>
        <message>
            <source>Default network conifguration</source>
            <translation>Standaard netwerkconfiguratie</translation>
        </message>
        <message>
            <source>Default TimeSlot settings</source>
            <translation>Standaard tijdslotinstellingen</translation>
        </message>
        <message>
            <source>Do you want to load default timeslot settings</source>
            <translation>Wilt u de standaard tijdslotinstellingen laden</translation>
        </message>
        <message>
            <source>not applicable</source>
            <translation>niet van toepassing</translation>
        </message>
        <message>
            <source>Do you want to load default settings</source>
            <translation>Wilt u de standaardinstellingen laden</translation>
        </message>
        <message>
            <source>Settings file</source>
            <translation>Instellingenbestand</translation>
        </message>
        <message>
            <source>Save settings file</source>
            <translation>Instellingenbestand opslaan</translation>
        </message>
        <message>
            <source>Settings not saved, could not open file</source>
            <translation>Instellingen niet opgeslagen, bestand kon niet worden geopend</translation>
        </message>
        <message>
            <source>Settings not saved, could not write file</source>
            <translation>Instellingen niet opgeslagen, bestand kon niet worden geschreven</translation>
        </message>
        <message>
            <source>Open settings file</source>
            <translation>Instellingenbestand openen</translation>
        </message>
        <message>
            <source>Settings not restored, could not open file</source>
            <translation>Instellingen niet hersteld, bestand kon niet worden geopend</translation>
        </message>
        <message>
            <source>Settings not restored, file has invalid size</source>
            <translation>Instellingen niet hersteld, bestand heeft een ongeldige grootte</translation>
        </message>
        <message>
            <source>Settings not restored, no magic number detected</source>
            <translation>Instellingen niet hersteld, geen magisch getal gedetecteerd</translation>
        </message>
        <message>
            <source>Settings not restored, file has newer structure version</source>
            <translation>Instellingen niet hersteld, bestand heeft een nieuwere structuurversie</translation>
        </message>
        <message>
            <source>Settings not restored due to invalid structure version</source>
            <translation>Instellingen niet hersteld vanwege ongeldige structuurversie</translation>
        </message>
        <message>
            <source>Settings not restored due to crc fault</source>
            <translation>Instellingen niet hersteld vanwege crc-fout</translation>
        </message>
        <message>
            <source>Information not restored due to invalid structure version</source>
            <translation>Informatie niet hersteld vanwege ongeldige structuurversie</translation>
        </message>
        <message>
            <source>Information not restored due to crc fault</source>
            <translation>Informatie niet hersteld vanwege crc-fout</translation>
        </message>
        <message>
            <source>Network configuration not restored due to invalid structure version</source>
            <translation>Netwerkconfiguratie niet hersteld vanwege ongeldige structuurversie</translation>
        </message>
        <message>
            <source>Network configuration not restored due to crc fault</source>
            <translation>Netwerkconfiguratie niet hersteld vanwege crc-fout</translation>
        </message>
        <message>
            <source>Information succesfull restored from file</source>
            <translation>Informatie succesvol hersteld uit bestand</translation>
        </message>
        <message>
            <source>Network configuration succesfull restored from file</source>
            <translation>Netwerkconfiguratie succesvol hersteld uit bestand</translation>
        </message>
        <message>
            <source>updating</source>
            <translation>bijwerken van</translation>
        </message>
        <message>
            <source>USB</source>
            <translation>USB</translation>
        </message>
        <message>
            <source>TCP IP: </source>
            <translation>TCP IP: </translation>
        </message>
        <message>
            <source>VU green/yellow threshold</source>
            <translation>VU-drempel groen/geel</translation>
        </message>
        <message>
            <source>display %1 green/yellow threshold</source>
            <translation>drempel groen/geel van display %1</translation>
        </message>
        <message>
            <source>VU yellow/red threshold</source>
            <translation>VU-drempel geel/rood</translation>
        </message>
        <message>
            <source>display %1 yellow/red threshold</source>
            <translation>drempel geel/rood van display %1</translation>
        </message>
        <message>
            <source>%1 time slot %2 start</source>
            <translation>begin van tijdslot %2 op %1</translation>
        </message>
        <message>
            <source>%1 %2 not taken: it would cross %3 %4. The unit keeps %5.</source>
            <translation>%1 %2 niet overgenomen: dit zou %3 %4 kruisen. Het apparaat houdt %5.</translation>
        </message>
        <message>
            <source>not restored</source>
            <translation>niet hersteld</translation>
        </message>
        <message>
            <source>not confirmed by the unit</source>
            <translation>niet bevestigd door het apparaat</translation>
        </message>
        <message>
            <source>waiting for</source>
            <translation>wacht op</translation>
        </message>
        <message>
            <source>connected</source>
            <translation>verbonden</translation>
        </message>
        <message>
            <source>disconnected</source>
            <translation>niet verbonden</translation>
        </message>
        <message>
            <source>waiting for the unit</source>
            <translation>wacht op het apparaat</translation>
        </message>
    </context>
    <context>
        <name>QSoundPressureGraph</name>
        <message>
            <source>Time</source>
            <translation>Tijd</translation>
        </message>
        <message>
            <source>SoundPressure</source>
            <translation>Geluidsdruk</translation>
        </message>
        <message>
            <source>dB(A)</source>
            <translation>dB(A)</translation>
        </message>
        <message>
            <source>dB(C)</source>
            <translation>dB(C)</translation>
        </message>
        <message>
            <source>No date selected</source>
            <translation>Geen datum geselecteerd</translation>
        </message>
        <message>
            <source>min</source>
            <translation>min</translation>
        </message>
        <message>
            <source>sec</source>
            <translation>sec</translation>
        </message>
        <message>
            <source>Limit</source>
            <translation>Grens</translation>
        </message>
        <message>
            <source>No data found</source>
            <translation>Geen gegevens gevonden</translation>
        </message>
        <message>
            <source>Display 1</source>
            <translation>Scherm 1</translation>
        </message>
        <message>
            <source>Limit display 1</source>
            <translation>Grens scherm 1</translation>
        </message>
        <message>
            <source>Display 2</source>
            <translation>Scherm 2</translation>
        </message>
        <message>
            <source>Limit display 2</source>
            <translation>Grens scherm 2</translation>
        </message>
        <message>
            <source>Display 3</source>
            <translation>Scherm 3</translation>
        </message>
        <message>
            <source>Limit display 3</source>
            <translation>Grens scherm 3</translation>
        </message>
        <message>
            <source>Time of day</source>
            <translation>Tijdstip</translation>
        </message>
        <message>
            <source>level</source>
            <translation>niveau</translation>
        </message>
    </context>
    <context>
        <name>UIControls</name>
        <message>
            <source>Enabled</source>
            <translation>Ingeschakeld</translation>
        </message>
        <message>
            <source>Disabled</source>
            <translation>Uitgeschakeld</translation>
        </message>
        <message>
            <source>A-weighted</source>
            <translation>A-gewogen</translation>
        </message>
        <message>
            <source>C-weighted</source>
            <translation>C-gewogen</translation>
        </message>
        <message>
            <source>Unweighted</source>
            <translation>Ongewogen</translation>
        </message>
        <message>
            <source>Slow</source>
            <translation>Langzaam</translation>
        </message>
        <message>
            <source>Fast</source>
            <translation>Snel</translation>
        </message>
        <message>
            <source>Leq </source>
            <translation>Leq </translation>
        </message>
        <message>
            <source>sec</source>
            <translation>sec</translation>
        </message>
        <message>
            <source>min</source>
            <translation>min</translation>
        </message>
        <message>
            <source>Time Slot</source>
            <translation>Tijdslot</translation>
        </message>
        <message>
            <source>Orange</source>
            <translation>Oranje</translation>
        </message>
        <message>
            <source>Display</source>
            <translation>Scherm</translation>
        </message>
        <message>
            <source>Red</source>
            <translation>Rood</translation>
        </message>
    </context>
    <context>
        <name>UdpBroadcast</name>
        <message>
            <source>Dialog</source>
            <translation>Dialoog</translation>
        </message>
        <message>
            <source>Connect to host:</source>
            <translation>Verbind met host:</translation>
        </message>
        <message>
            <source>ERROR MESSAGE TCP</source>
            <translation>FOUTMELDING TCP</translation>
        </message>
        <message>
            <source>Connect</source>
            <translation>Verbind</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Stop</translation>
        </message>
        <message>
            <source>IoT devices found</source>
            <translation>IoT-apparaten gevonden</translation>
        </message>
        <message>
            <source>Error: </source>
            <translation>Fout: </translation>
        </message>
    </context>
    <context>
        <name>cBootloader</name>
        <message>
            <source>Try again please</source>
            <translation>Probeer het opnieuw</translation>
        </message>
        <message>
            <source>Do not switch off power during update</source>
            <translation>Schakel de voeding niet uit tijdens de update</translation>
        </message>
        <message>
            <source>Update finised</source>
            <translation>Update voltooid</translation>
        </message>
        <message>
            <source>Update failed</source>
            <translation>Update mislukt</translation>
        </message>
        <message>
            <source>flash erase/write error(s) detected</source>
            <translation>fout(en) bij wissen/schrijven van het flashgeheugen gedetecteerd</translation>
        </message>
        <message>
            <source>Update failed, checksum fault detected</source>
            <translation>Update mislukt, checksumfout gedetecteerd</translation>
        </message>
        <message>
            <source>no reply from the bootloader</source>
            <translation>geen antwoord van de bootloader</translation>
        </message>
        <message>
            <source>connection to the bootloader lost</source>
            <translation>verbinding met de bootloader verbroken</translation>
        </message>
        <message>
            <source>image lies outside the application area</source>
            <translation>image ligt buiten het applicatiegebied</translation>
        </message>
        <message>
            <source>Update succesfull, new application is started</source>
            <translation>Update geslaagd, nieuwe applicatie is gestart</translation>
        </message>
        <message>
            <source>An update is running</source>
            <translation>Er loopt een update</translation>
        </message>
        <message>
            <source>the image must be one run of %1 bytes from 0x%2</source>
            <translation>het image moet één aaneengesloten blok van %1 bytes vanaf 0x%2 zijn</translation>
        </message>
        <message>
            <source>The file holds %1 separate address ranges; %2</source>
            <translation>Het bestand bevat %1 losse adresbereiken; %2</translation>
        </message>
        <message>
            <source>The file holds %1 bytes from 0x%2; %3</source>
            <translation>Het bestand bevat %1 bytes vanaf 0x%2; %3</translation>
        </message>
        <message>
            <source>The firmware information block could not be written</source>
            <translation>Het firmware-informatieblok kon niet worden geschreven</translation>
        </message>
    </context>
    <context>
        <name>cFwUpdater</name>
        <message>
            <source>ERROR! - Insufficient application flash memory for loaded image</source>
            <translation>FOUT! - Onvoldoende applicatie-flashgeheugen voor het geladen image</translation>
        </message>
        <message>
            <source>ERROR! - The prepared firmware image could not be written to %1: %2</source>
            <translation>FOUT! - Het voorbereide firmware-image kon niet naar %1 worden geschreven: %2</translation>
        </message>
        <message>
            <source>and %1 more</source>
            <translation>en nog %1</translation>
        </message>
        <message>
            <source>An update is running</source>
            <translation>Er loopt een update</translation>
        </message>
        <message>
            <source>The file holds no data</source>
            <translation>Het bestand bevat geen data</translation>
        </message>
        <message>
            <source>The file holds %1 separate address ranges: %2</source>
            <translation>Het bestand bevat %1 losse adresbereiken: %2</translation>
        </message>
        <message>
            <source>The image starts at %1, not at the application start %2</source>
            <translation>Het image begint op %1, niet op het begin van de applicatie %2</translation>
        </message>
        <message>
            <source>ERROR!</source>
            <translation>FOUT!</translation>
        </message>
        <message>
            <source>The unit has not reported its bootloader address</source>
            <translation>Het apparaat heeft zijn bootloader-adres niet gemeld</translation>
        </message>
        <message>
            <source>The image of %1 bytes from %2 does not fit below the bootloader at %3</source>
            <translation>Het image van %1 bytes vanaf %2 past niet onder de bootloader op %3</translation>
        </message>
        <message>
            <source>The space below the bootloader at %1 is larger than an image slot of %2 bytes</source>
            <translation>De ruimte onder de bootloader op %1 is groter dan een image-slot van %2 bytes</translation>
        </message>
        <message>
            <source>The space below the bootloader is not made of whole 4 kB pages</source>
            <translation>De ruimte onder de bootloader bestaat niet uit hele pagina's van 4 kB</translation>
        </message>
        <message>
            <source>The firmware information block cannot be moved below the bootloader</source>
            <translation>Het firmware-informatieblok kan niet onder de bootloader worden geplaatst</translation>
        </message>
        <message>
            <source>The image cannot be prepared</source>
            <translation>Het image kan niet worden voorbereid</translation>
        </message>
        <message>
            <source>The firmware information block cannot be read</source>
            <translation>Het firmware-informatieblok kan niet worden gelezen</translation>
        </message>
        <message>
            <source>The prepared firmware image could not be written</source>
            <translation>Het voorbereide firmware-image kon niet worden geschreven</translation>
        </message>
    </context>
    <context>
        <name>cIntelHex</name>
        <message>
            <source>Line %1: %2</source>
            <translation>Regel %1: %2</translation>
        </message>
        <message>
            <source>Invalid page size</source>
            <translation>Ongeldige paginagrootte</translation>
        </message>
        <message>
            <source>Can't open hex file</source>
            <translation>Kan het hex-bestand niet openen</translation>
        </message>
        <message>
            <source>Can't read hex file</source>
            <translation>Kan het hex-bestand niet lezen</translation>
        </message>
        <message>
            <source>the record does not start at the beginning of the line</source>
            <translation>het record begint niet aan het begin van de regel</translation>
        </message>
        <message>
            <source>the file ends without an end-of-file record</source>
            <translation>het bestand eindigt zonder end-of-file-record</translation>
        </message>
        <message>
            <source>character %1 is not a hexadecimal digit</source>
            <translation>teken %1 is geen hexadecimaal cijfer</translation>
        </message>
        <message>
            <source>the record is too short</source>
            <translation>het record is te kort</translation>
        </message>
        <message>
            <source>the record's length does not match its byte count</source>
            <translation>de lengte van het record klopt niet met het aantal bytes</translation>
        </message>
        <message>
            <source>checksum error</source>
            <translation>checksumfout</translation>
        </message>
        <message>
            <source>the data run past the end of the address space</source>
            <translation>de data lopen voorbij het einde van de adresruimte</translation>
        </message>
        <message>
            <source>the data overlap earlier data with different bytes</source>
            <translation>de data overlappen eerdere data met andere bytes</translation>
        </message>
        <message>
            <source>the end-of-file record has a wrong byte count</source>
            <translation>het end-of-file-record heeft een verkeerd aantal bytes</translation>
        </message>
        <message>
            <source>the start-address record has a wrong byte count</source>
            <translation>het startadres-record heeft een verkeerd aantal bytes</translation>
        </message>
        <message>
            <source>the segment-address record has a wrong byte count</source>
            <translation>het segmentadres-record heeft een verkeerd aantal bytes</translation>
        </message>
        <message>
            <source>the linear-address record has a wrong byte count</source>
            <translation>het lineair-adres-record heeft een verkeerd aantal bytes</translation>
        </message>
        <message>
            <source>unknown record type %1</source>
            <translation>onbekend recordtype %1</translation>
        </message>
        <message>
            <source>the address 0x%1 lies past the end of the address space</source>
            <translation>het adres 0x%1 ligt voorbij het einde van de adresruimte</translation>
        </message>
        <message>
            <source>the image would grow past %1 bytes, the most this unit can take</source>
            <translation>het image zou groter worden dan %1 bytes, het maximum voor dit apparaat</translation>
        </message>
        <message>
            <source>The file is empty</source>
            <translation>Het bestand is leeg</translation>
        </message>
        <message>
            <source>a data record follows the end-of-file record</source>
            <translation>er volgt een datarecord op het end-of-file-record</translation>
        </message>
        <message>
            <source>The file of %1 bytes is larger than the HEX text of any image this unit can take (at most %2 bytes)</source>
            <translation>Het bestand van %1 bytes is groter dan de HEX-tekst van elk image dat dit apparaat kan opnemen (hoogstens %2 bytes)</translation>
        </message>
    </context>
</TS>
